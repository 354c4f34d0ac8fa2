// quarn's raw reader, by path and over a disk stream that the caller keeps open, and the operating-system reader
// by path, each walking the default table.
#include "contender.h"
#include "table_names.h"

#include <quarn/filesystem_probe.h>
#include <quarn/partitions.h>
#include <quarn/readers.h>
#include <quarn/tables.h>
#include <quarn/volumes.h>

#include <tavo/disk_stream.h>

namespace bench {

namespace {

// Access value 1 of tavo::IIOStream::Access, unbuffered: how the library opens a disk stream itself.
constexpr int kReadAccess = 1;

class QuarnContender : public Contender {
 protected:
  std::size_t walk(quarn::IPartitionTableReader& reader) {
    tavo::P<quarn::CPartitionTable> table = reader.getDefaultTable();
    if (!table) {
      return 0;
    }
    fold(table->getDiskSignatureString().getLength());
    std::size_t walked = 0;
    tavo::P<tavo::ITEnum<tavo::P<quarn::CDiskExtent>>> extents = table->getDiskExtents();
    while (extents->next()) {
      tavo::P<quarn::CDiskExtent> extent = extents->current();
      fold(extent->getStart());
      fold(extent->getLength());
      if (tavo::P<quarn::CGPTPartition> gpt = extent.cast<quarn::CGPTPartition>()) {
        fold(gpt->getGPTType().toString().getLength());
        fold(gpt->getGPTName().getLength());
        fold(gpt->getGPTFlags());
        ++walked;
      } else if (tavo::P<quarn::CMBRPartition> mbr = extent.cast<quarn::CMBRPartition>()) {
        fold(mbr->getMBRType());
        fold(mbr->isBootPartition());
        ++walked;
      }
    }
    return walked;
  }
};

// The raw reader reads block 0 and the GPT, and lists no logical drive.
class QuarnRawContender : public QuarnContender {
 public:
  std::size_t getExpectedCount(const BenchImage& image) const override { return image.blockZeroPartitionCount; }
};

class QuarnPathContender : public QuarnRawContender {
 public:
  std::string getLabel() const override { return row::kQuarnPath; }
  void open(const BenchImage& bench) override {
    QuarnRawContender::open(bench);
    path = tavo::String(bench.devicePath.c_str());
  }
  std::size_t read() override {
    tavo::P<quarn::CPartitionTableReader_Own> reader(new quarn::CPartitionTableReader_Own());
    reader->readFromDisk(path);
    return walk(*reader);
  }

 private:
  tavo::String path;
};

// The stream and geometry are the caller's: the file opened once, the geometry from its size.
class QuarnStreamContender : public QuarnRawContender {
 public:
  std::string getLabel() const override { return row::kQuarnStream; }
  void open(const BenchImage& bench) override {
    QuarnRawContender::open(bench);
    stream = new tavo::CDiskStream(tavo::String(bench.filePath.c_str()), kReadAccess, false);
    geometry = new quarn::CDiskGeometry(bench.sizeBytes / bench.blockSize, bench.blockSize);
  }
  void close() override {
    stream.reset();
    geometry.reset();
  }
  std::size_t read() override {
    tavo::P<quarn::CPartitionTableReader_Own> reader(new quarn::CPartitionTableReader_Own());
    stream->setPosition(0);
    reader->readFromStream(*stream, *geometry);
    return walk(*reader);
  }

 protected:
  tavo::P<tavo::CDiskStream> stream;
  tavo::P<quarn::CDiskGeometry> geometry;
};

// What the tool does by default after the read: each partition of the default table probed for its file system.
class QuarnStreamProbeContender : public QuarnStreamContender {
 public:
  std::string getLabel() const override { return row::kQuarnStreamProbe; }
  std::size_t read() override {
    tavo::P<quarn::CPartitionTableReader_Own> reader(new quarn::CPartitionTableReader_Own());
    stream->setPosition(0);
    reader->readFromStream(*stream, *geometry);
    probePartitions(*reader->getDefaultTable());
    return walk(*reader);
  }

 private:
  void probePartitions(quarn::CPartitionTable& table) {
    for (tavo::P<tavo::ITEnum<tavo::P<quarn::CDiskExtent>>> extents = table.getDiskExtents(); extents->next();) {
      tavo::P<quarn::CPartition> partition = extents->current().cast<quarn::CPartition>();
      if (partition && !partition->isContainerPartition()) {
        tavo::P<quarn::CFileSystemProbe> probe(new quarn::CFileSystemProbe());
        probe->probe(*stream, partition->getStartBytes(), partition->getLengthBytes(),
                     static_cast<int>(partition->getBlockSize()));
        fold(probe->getFileSystem());
      }
    }
  }
};

// The map of mounted volumes is the caller's, made once: the bench images hold no mounted volume.
class QuarnOsPathContender : public QuarnContender {
 public:
  std::string getLabel() const override { return row::kQuarnOsPath; }
  std::size_t getExpectedCount(const BenchImage& image) const override { return image.systemPartitionCount; }
  void open(const BenchImage& bench) override {
    QuarnContender::open(bench);
    path = tavo::String(bench.devicePath.c_str());
    volumes = new quarn::CVolumeDiskExtents();
  }
  void close() override { volumes.reset(); }
  std::size_t read() override {
    tavo::P<quarn::IPartitionTableReader> reader = quarn::IPartitionTableReader::newPartitionTableReader(volumes.get());
    reader->readFromDisk(path);
    return walk(*reader);
  }

 private:
  tavo::String path;
  tavo::P<quarn::CVolumeDiskExtents> volumes;
};

}  // namespace

std::unique_ptr<Contender> makeQuarnOsPathContender() { return std::make_unique<QuarnOsPathContender>(); }
std::unique_ptr<Contender> makeQuarnPathContender() { return std::make_unique<QuarnPathContender>(); }
std::unique_ptr<Contender> makeQuarnStreamContender() { return std::make_unique<QuarnStreamContender>(); }
std::unique_ptr<Contender> makeQuarnStreamProbeContender() { return std::make_unique<QuarnStreamProbeContender>(); }

}  // namespace bench
