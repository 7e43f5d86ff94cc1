// Every electron's record, filled as a run goes.
#include "engine/records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine {

static_assert(sizeof(ElectronRecord) == 96, "a record stays compact");

namespace {

constexpr std::int64_t kRecordBytes = sizeof(ElectronRecord);

[[noreturn]] void Fail(const std::string& what) {
    throw core::SystemError("cannot keep the electrons' records: " + what + ": " +
                            std::strerror(errno != 0 ? errno : EIO));
}

}  // namespace

std::shared_ptr<RecordFile> RecordFile::Make() {
    const char* dir = std::getenv("TMPDIR");
    std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    // A file without a name where the file system has them, else a named one removed at once.
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string name = folder + "/valtrune-records-XXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) Fail("no temporary file in \"" + folder + "\"");
        unlink(name.c_str());
    }
    return std::make_shared<RecordFile>(fd);
}

RecordFile::RecordFile(int fd) : fd_(fd) {}

RecordFile::~RecordFile() {
    close(fd_);
}

std::int64_t RecordFile::Size() const {
    struct stat s {};
    if (fstat(fd_, &s) != 0) Fail("the temporary file cannot be read");
    return static_cast<std::int64_t>(s.st_size);
}

void RecordFile::Append(const void* bytes, std::size_t n) {
    // At the end, wherever another handle of the file left it.
    std::int64_t end = Size();
    const char* p = static_cast<const char*>(bytes);
    while (n > 0) {
        const ssize_t w = pwrite(fd_, p, n, end);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) Fail("the temporary file cannot be written");
        p += w;
        n -= static_cast<std::size_t>(w);
        end += w;
    }
}

void RecordFile::Read(std::int64_t at, void* out, std::size_t n) const {
    char* p = static_cast<char*>(out);
    while (n > 0) {
        const ssize_t r = pread(fd_, p, n, at);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) Fail("the temporary file cannot be read");
        if (r == 0) {
            errno = EIO;
            Fail("the temporary file holds less than was written");
        }
        p += r;
        n -= static_cast<std::size_t>(r);
        at += r;
    }
}

void Records::MoveOut() {
    if (list.empty()) return;
    if (sink) {
        sink(list.data(), list.size(), first + onFile);
    } else {
        if (!file) file = RecordFile::Make();
        file->Append(list.data(), list.size() * sizeof(ElectronRecord));
    }
    onFile += static_cast<std::int64_t>(list.size());
    list.clear();
}

void Records::Read(std::int64_t index, ElectronRecord* out, std::size_t n) const {
    // The part on file, then the part in memory.
    if (index < onFile) {
        const std::size_t fromFile = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(n), onFile - index));
        file->Read(index * kRecordBytes, out, fromFile * sizeof(ElectronRecord));
        out += fromFile;
        n -= fromFile;
        index += static_cast<std::int64_t>(fromFile);
    }
    std::copy_n(list.begin() + (index - onFile), n, out);
}

void StartRecords(std::int64_t first, std::int64_t count) {
    if (!records.keep) return;
    records.first = first;
    records.timeStep = timeStep;
    records.integrator = integrator;
    records.failure = {};
    records.file.reset();
    records.onFile = 0;
    records.list.clear();
    records.list.shrink_to_fit();
    // Room for the run at once, up to the records kept in memory.
    records.list.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(
        count, 0, static_cast<std::int64_t>(std::max<std::size_t>(records.inMemory, 1)))));
}

void RecordEmission(std::uint32_t seedBefore) {
    if (!records.keep || !records.failure.empty()) return;
    if (records.list.size() >= std::max<std::size_t>(records.inMemory, 1)) {
        try {
            records.MoveOut();
        } catch (const core::SystemError& e) {
            // The run goes on; what it could not keep is said where the records are used.
            records.failure = core::Failure::Of(e);
            return;
        }
    }
    // The two draws of an emission, as RandomDraw makes them: the angle from the first seed
    // after `seedBefore`, the direction from the second.
    const std::uint32_t first = seedBefore * kRandomMultiplier + kRandomIncrement;
    const std::uint32_t second = first * kRandomMultiplier + kRandomIncrement;
    ElectronRecord r;
    r.start = electron.pos;
    r.angleIndex = static_cast<std::uint32_t>((std::uint64_t{first} * kEmissionAngles) >> 32);
    r.directionIndex =
        static_cast<std::uint32_t>((std::uint64_t{second} * kEmissionDirections) >> 32);
    records.list.push_back(r);
}

void RecordEnd(Fate fate, std::int64_t line, std::int64_t steps) {
    if (!records.keep || !records.failure.empty() || records.list.empty()) return;
    ElectronRecord& r = records.list.back();
    r.end = electron.pos;
    r.endVel = electron.vel;
    r.steps = steps;
    r.fateCode = static_cast<std::uint32_t>(fate) & 3u;
    r.ended = 1;
    r.line = line >= 0 && line < ElectronRecord::kNoLine ? static_cast<std::uint32_t>(line)
                                                         : ElectronRecord::kNoLine;
    const extended x = electron.pos.x, y = electron.pos.y;
    const extended radius = std::sqrt(x * x + y * y);
    r.inRing = radius >= collectorStart && radius <= collectorEnd ? 1 : 0;
}

}  // namespace engine
