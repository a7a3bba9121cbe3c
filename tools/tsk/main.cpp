// tsk: creates, lists and extracts tesk archives, in the plain form or wrapped in a Palm OS
// database. Standalone: it shares no code with the VM, only the file format.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds, lists and extracts tesk archives, an entry table of names and file contents with every
// integer stored big-endian. `create` gathers entries from NAME=FILE arguments and directory
// trees, rejects long or duplicate names, sorts them and serialises them in either the plain form
// or the Palm database form. Both forms store each entry as a record holding a two-byte name
// length, the name, then the content, and locate records through a table of offsets. `readArchive`
// tells the forms apart by "Tsk1" at offset 60 and slices records between consecutive offsets,
// which `list` and `extract` then consume. Every error goes through `fail`, which ends the process
// with status 1.
constexpr uint32_t kMaxNameLength = 0xFFFF;
constexpr uint32_t kMaxDatabaseRecords = 0xFFFF;
// Header layout: 32-byte name, then fields placing the type at offset 60 and the two-byte record
// count at offset 76, for 78 bytes.
constexpr size_t kDatabaseHeaderSize = 78;
// Each record-list item holds a four-byte offset, one attribute byte and a three-byte unique id.
constexpr size_t kDatabaseRecordSize = 8;
constexpr size_t kDatabaseNameSize = 32;  // zero-terminated within the field
// Seconds from the Palm epoch (1904-01-01) to the Unix epoch.
constexpr uint64_t kPalmEpochOffset = 2082844800;

// One archive member; the whole content is held in memory.
struct Entry {
    std::string name;
    std::string content;
};

void usage() {
    std::fprintf(stderr,
                 "usage: tsk create [--pdb] OUT.tsk NAME=FILE... | DIR...\n"
                 "       tsk list FILE\n"
                 "       tsk extract FILE NAME\n");
}

// Never returns, so callers need no return path after it, as `extract` shows.
[[noreturn]] void fail(const std::string &message) {
    std::fprintf(stderr, "tsk: %s\n", message.c_str());
    std::exit(1);
}

std::string readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path.string() + ": " + std::strerror(errno));
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) fail("cannot read " + path.string());
    return data;
}

// Keeps only the low 16 bits, so callers bound name lengths and entry counts to 65535 first.
void putU16(std::string &out, uint32_t v) {
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

// Writes only the low 32 bits of the 64-bit value; the writers check the final offset so no
// truncated value ends up in an archive.
void putU32(std::string &out, uint64_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// The caller must ensure `at + 1` is inside `data`.
uint32_t getU16(const std::string &data, size_t at) {
    return (static_cast<uint8_t>(data[at]) << 8) | static_cast<uint8_t>(data[at + 1]);
}

uint32_t getU32(const std::string &data, size_t at) {
    return (static_cast<uint32_t>(getU16(data, at)) << 16) | getU16(data, at + 2);
}

// The VM's directory order: unsigned bytes, a name that is a prefix of another first.
bool nameLess(const Entry &a, const Entry &b) {
    // Example: "a" against "ab" compares one equal byte, then the shorter "a" sorts first; an
    // empty name sorts before all others.
    size_t common = std::min(a.name.size(), b.name.size());
    int c = common == 0 ? 0 : std::memcmp(a.name.data(), b.name.data(), common);
    return c != 0 ? c < 0 : a.name.size() < b.name.size();
}

void addDirectory(const fs::path &root, std::vector<Entry> &entries) {
    std::error_code ec;
    // The `error_code` overloads turn iteration errors into `fail` messages instead of exceptions.
    fs::recursive_directory_iterator it(root, ec), end;
    if (ec) fail("cannot read directory " + root.string() + ": " + ec.message());
    for (; it != end; it.increment(ec)) {
        if (ec) fail("cannot read directory " + root.string() + ": " + ec.message());
        if (!it->is_regular_file()) continue;
        // Names are relative to the root with forward slashes: root "docs" and file docs/img/x.png
        // give "img/x.png"; the iteration order does not matter because `create` sorts afterwards.
        std::string name = it->path().lexically_relative(root).generic_string();
        entries.push_back(Entry{name, readFile(it->path())});
    }
    if (ec) fail("cannot read directory " + root.string() + ": " + ec.message());
}

// Basis of the database header's name: the output file's name without its extension.
std::string databaseName(const std::string &outPath) {
    // Example: "out/game.pdb" gives "game"; the cut to 31 bytes leaves room for the terminating
    // zero in the 32-byte field.
    std::string stem = fs::path(outPath).stem().string();
    if (stem.size() > kDatabaseNameSize - 1) stem.resize(kDatabaseNameSize - 1);
    return stem;
}

// Adds the 1904 offset and narrows to 32 bits; a SOURCE_DATE_EPOCH that is not a number parses as
// 0.
uint32_t palmTimeNow() {
    // SOURCE_DATE_EPOCH keeps builds reproducible.
    uint64_t unixTime = static_cast<uint64_t>(std::time(nullptr));
    if (const char *fixed = std::getenv("SOURCE_DATE_EPOCH")) {
        unixTime = std::strtoull(fixed, nullptr, 10);
    }
    return static_cast<uint32_t>(unixTime + kPalmEpochOffset);
}

// The content length is not stored; readers derive it from the next record's offset.
std::string entryRecord(const Entry &e) {
    std::string record;
    putU16(record, static_cast<uint32_t>(e.name.size()));
    record += e.name;
    record += e.content;
    return record;
}

std::string writePlain(const std::vector<Entry> &entries) {
    // Records start after the 8-byte magic and count plus n+1 four-byte offsets; for two entries
    // that is 8 + 4*3 = 20, and an entry "a" with 5 bytes then ends at 20+2+1+5 = 28.
    uint64_t offset = 8 + 4 * (static_cast<uint64_t>(entries.size()) + 1);
    std::string directory;
    for (const Entry &e : entries) {
        putU32(directory, offset);
        offset += 2 + e.name.size() + e.content.size();
    }
    // Offsets only grow, so checking the final one covers every offset written above; the final
    // offset equals the file size.
    if (offset > 0xFFFFFFFFu) fail("archive too large for 32-bit offsets");
    putU32(directory, offset);
    std::string out = "Tsk1";
    putU32(out, entries.size());
    out += directory;
    for (const Entry &e : entries) out += entryRecord(e);
    return out;
}

// Writes the 78-byte header, the record list, a two-byte gap, then the same records as the plain
// form.
std::string writeDatabase(const std::vector<Entry> &entries, const std::string &outPath) {
    if (entries.size() > kMaxDatabaseRecords) {
        fail("too many entries for the database form (at most 65535)");
    }
    uint32_t now = palmTimeNow();
    std::string out = databaseName(outPath);
    out.resize(kDatabaseNameSize, '\0');
    putU16(out, 0);                   // attributes
    putU16(out, 1);                   // version
    putU32(out, now);                 // creation date
    putU32(out, now);                 // modification date
    putU32(out, 0);                   // last backup date
    putU32(out, 0);                   // modification number
    putU32(out, 0);                   // application info
    putU32(out, 0);                   // sort info
    out += "Tsk1";                    // type
    out += "Mivo";                    // creator
    // The seed is n+1 because the records take ids 1 through n.
    putU32(out, entries.size() + 1);  // unique id seed
    putU32(out, 0);                   // next record list
    putU16(out, static_cast<uint32_t>(entries.size()));

    // The record list, then the two-byte gap that database files conventionally have.
    uint64_t offset = kDatabaseHeaderSize + kDatabaseRecordSize * entries.size() + 2;
    for (size_t i = 0; i < entries.size(); i++) {
        putU32(out, offset);
        // With at most 65535 entries the id always fits in three bytes.
        uint32_t uniqueId = static_cast<uint32_t>(i + 1);
        out += '\0';  // record attributes
        out += static_cast<char>((uniqueId >> 16) & 0xFF);
        out += static_cast<char>((uniqueId >> 8) & 0xFF);
        out += static_cast<char>(uniqueId & 0xFF);
        offset += 2 + entries[i].name.size() + entries[i].content.size();
    }
    if (offset > 0xFFFFFFFFu) fail("archive too large for 32-bit offsets");
    putU16(out, 0);
    for (const Entry &e : entries) out += entryRecord(e);
    return out;
}

// `--pdb` is recognised only before the output path; with no inputs after the path, an archive
// with zero entries is written.
int create(const std::vector<std::string> &args) {
    size_t i = 0;
    bool database = false;
    if (i < args.size() && args[i] == "--pdb") {
        database = true;
        i++;
    }
    if (i >= args.size()) {
        usage();
        return 1;
    }
    std::string outPath = args[i++];

    std::vector<Entry> entries;
    for (; i < args.size(); i++) {
        const std::string &arg = args[i];
        std::error_code ec;
        // An argument naming an existing directory is always taken as a directory, even if it
        // contains '='.
        if (fs::is_directory(arg, ec)) {
            addDirectory(arg, entries);
            continue;
        }
        // Splits at the first '=', so names cannot contain '=' but file paths can.
        size_t eq = arg.find('=');
        if (eq == std::string::npos) {
            fail(arg + ": neither a directory nor NAME=FILE");
        }
        entries.push_back(Entry{arg.substr(0, eq), readFile(arg.substr(eq + 1))});
    }

    // Checked before writing because the record stores the name length in two bytes.
    for (const Entry &e : entries) {
        if (e.name.size() > kMaxNameLength) {
            fail("name too long (" + std::to_string(e.name.size()) +
                 " bytes, at most 65535): " + e.name.substr(0, 60) + "...");
        }
    }
    // Sorting places equal names next to each other, so a single adjacent comparison finds
    // duplicates from any mix of directories and NAME=FILE arguments.
    std::stable_sort(entries.begin(), entries.end(), nameLess);
    for (size_t k = 1; k < entries.size(); k++) {
        if (entries[k].name == entries[k - 1].name) fail("duplicate name: " + entries[k].name);
    }

    std::string archive = database ? writeDatabase(entries, outPath) : writePlain(entries);
    // A reader takes any file with the type "Tsk1" at offset 60 for the database form.
    if (!database && archive.size() >= 64 && archive.compare(60, 4, "Tsk1") == 0) {
        fail(
            "the plain form of this archive would read as a database (\"Tsk1\" at offset 60); "
            "use --pdb");
    }
    // The file is opened only after the archive is fully built, so earlier failures leave an
    // existing output untouched; checking after `close` also catches errors on the final flush.
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    if (!out) fail("cannot write " + outPath + ": " + std::strerror(errno));
    out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
    out.close();
    if (!out) fail("cannot write " + outPath);
    return 0;
}

// Reads every entry of an archive in either form; fails on anything outside the file.
std::vector<Entry> readArchive(const std::string &path) {
    std::string data = readFile(path);
    // The database check comes first, matching the refusal in `create`.
    bool database = data.size() >= 64 && data.compare(60, 4, "Tsk1") == 0;
    if (!database && data.compare(0, 4, "Tsk1") != 0) fail(path + ": not a tesk archive");

    uint32_t n = 0;
    std::vector<uint64_t> offsets;
    if (database) {
        if (data.size() < kDatabaseHeaderSize) fail(path + ": damaged archive");
        n = getU16(data, 76);
        if (kDatabaseHeaderSize + kDatabaseRecordSize * n > data.size()) {
            fail(path + ": damaged archive");
        }
        for (uint32_t k = 0; k < n; k++) {
            offsets.push_back(getU32(data, kDatabaseHeaderSize + kDatabaseRecordSize * k));
        }
        // The database form has no closing offset, so the last record runs to the end of the file.
        offsets.push_back(data.size());
    } else {
        if (data.size() < 8) fail(path + ": damaged archive");
        n = getU32(data, 4);
        // Widened to 64 bits so a huge count cannot wrap the bound check.
        if (8 + 4 * (static_cast<uint64_t>(n) + 1) > data.size()) {
            fail(path + ": damaged archive");
        }
        for (uint32_t k = 0; k <= n; k++) offsets.push_back(getU32(data, 8 + 4 * k));
    }

    std::vector<Entry> entries;
    for (uint32_t k = 0; k < n; k++) {
        uint64_t start = offsets[k];
        uint64_t end = offsets[k + 1];
        // Offsets from the file are not trusted; a start beyond its end also fails at the next
        // check, because `nameEnd` is always at least `start + 2`.
        if (start + 2 > data.size() || end > data.size()) fail(path + ": damaged archive");
        uint64_t nameEnd = start + 2 + getU16(data, start);
        if (nameEnd > end) fail(path + ": damaged archive");
        entries.push_back(Entry{data.substr(start + 2, nameEnd - start - 2),
                                data.substr(nameEnd, end - nameEnd)});
    }
    return entries;
}

int list(const std::string &path) {
    for (const Entry &e : readArchive(path)) {
        // Prints each name and its content size in bytes, in stored order.
        std::printf("%s %zu\n", e.name.c_str(), e.content.size());
    }
    return 0;
}

// Writes the raw content of the first matching entry to stdout and returns 1 if the flush fails.
int extract(const std::string &path, const std::string &name) {
    for (const Entry &e : readArchive(path)) {
        if (e.name == name) {
            std::fwrite(e.content.data(), 1, e.content.size(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    fail(path + ": no entry " + name);
}

}  // namespace

// `list` needs exactly one argument and `extract` exactly two; anything else prints usage and
// returns 1.
int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        usage();
        return 1;
    }
    std::string command = args[0];
    args.erase(args.begin());
    if (command == "create") return create(args);
    if (command == "list" && args.size() == 1) return list(args[0]);
    if (command == "extract" && args.size() == 2) return extract(args[0], args[1]);
    usage();
    return 1;
}
