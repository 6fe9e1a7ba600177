// Feeds arbitrary bytes as an existing flux file of the night to the start of the flux files,
// and verifies that the night starts either way: a file of the night is continued with complete
// lines and one separator, any other file is kept byte for byte beside a fresh file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "stelor/flux/flux_files.h"
#include "stelor/flux/flux_rows.h"

namespace {

namespace fx = stelor::flux;

struct CheckingSink : core::MessageSink {
    void message(const char* text) override {
        // The search stops after 260 bytes, so a text without a terminator gives n = 260 and
        // aborts. An empty text is caught before text[n - 1] is evaluated.
        const std::size_t n = strnlen(text, 260);
        if (n > 259 || n == 0 || text[n - 1] != '\n') std::abort();
    }
};

void check(bool ok) {
    if (!ok) std::abort();
}

// A file that is missing or cannot be opened gives an empty string, just as an empty file does.
std::string read_all(const std::string& path) {
    std::string out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    char block[4096];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) out.append(block, n);
    std::fclose(f);
    return out;
}

void write_all(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr);
    check(std::fwrite(data, 1, size, f) == size);
    // Buffered bytes may reach the file only on closing, so a failure here counts as a failed
    // write.
    check(std::fclose(f) == 0);
}

// The scratch folder of this process, removed at its end.
std::string scratch;

void remove_scratch() {
    std::system(("rm -rf '" + scratch + "'").c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string dir = "/tmp/flux-fuzz-" + std::to_string(getpid()) + "/";
    // Runs for the first input only, so the folder is made and its removal registered once per
    // process.
    if (scratch.empty()) {
        scratch = dir;
        std::system(("mkdir -p '" + dir + "'").c_str());
        std::atexit(remove_scratch);
    }
    const std::string path = dir + "0812_SPO.flx";
    // Both files may be left from the previous input, and an old ".001" would be mistaken for one
    // kept in this run.
    std::remove(path.c_str());
    std::remove((path + ".001").c_str());
    // Without input bytes no file is written, which tests a night that starts with none.
    if (size > 0) write_all(path, data, size);

    static fx::FluxTable table;
    static fx::FluxFiles files;
    table.count = 1;
    // The table is static and survives between inputs, so the record is reset before it is filled.
    table.records[0] = fx::FluxRecord{};
    std::snprintf(table.records[0].code, 4, "SPO");
    std::snprintf(table.records[0].name, 256, "Sporadics");
    table.records[0].sporadic = true;
    const fx::FluxDate date{2020, 8, 12};
    CheckingSink log;
    char error[300];
    check(fx::create_flux_files(dir.c_str(), table, date, files, log, error, sizeof error));

    char header[fx::flux_text_capacity];
    const std::size_t header_size =
        fx::format_flux_header(header, sizeof header, table.records[0], date);
    const std::string now = read_all(path);
    const std::string kept = read_all(path + ".001");
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (!files.files[0].existed) {
        check(now == std::string(header, header_size));
        // The refused file must be found unchanged under ".001"; with size 0 there was nothing to
        // keep.
        check(size == 0 || kept == input);
    } else {
        check(kept.empty());
        check(!now.empty() && now.back() == '\n');
        // rfind with position 0 looks only at the start of the text, so this is a prefix test.
        check(now.rfind("Format           Stelor FLX 1.0\n", 0) == 0);
        int separators = 0;
        std::size_t start = 0;
        while (start < now.size()) {
            const std::size_t end = now.find('\n', start);
            // Every line needs its newline. If npos got through, end + 1 would wrap to 0 and the
            // loop would start over.
            check(end != std::string::npos && end - start <= 511);
            if (now.compare(start, 10, "==========") == 0) ++separators;
            start = end + 1;
        }
        check(separators == 1);
    }
    // access gives 0 for an existing file, so this demands that no temporary file stays behind.
    check(access((dir + "stelor.tmp").c_str(), F_OK) != 0);
    return 0;
}
