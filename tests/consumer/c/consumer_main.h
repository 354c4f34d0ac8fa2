/* The consumer's commands, given their arguments in UTF-8 by the host's entry point. */
#ifndef QUARN_C_CONSUMER_MAIN_H
#define QUARN_C_CONSUMER_MAIN_H

int consumerMain(int argc, char** argv);

#endif
