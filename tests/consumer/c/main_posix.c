/* On a POSIX host the arguments are the locale's bytes, UTF-8 where the tests run. */
#include "consumer_main.h"

int main(int argc, char** argv) {
  return consumerMain(argc, argv);
}
