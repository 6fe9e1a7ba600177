// make-ephemeris: builds the ephemeris files planets.ndx and planets.dat from the VSOP87 series of
// the Earth as text (one term a line: A B C, the term being A*cos(B + C*tau)). Debian's series
// are referred to the ecliptic and equinox of J2000.0; the program precesses the sums to the date.
//
// planets.ndx: binary, little-endian; at byte offset 216 the Earth's block of 18 entries of two
// signed 16-bit integers (first record index, number of terms), in the order L0..L5, B0..B5,
// R0..R5. The bytes before it (other bodies' blocks) are zero.
// planets.dat: 24-byte records of three little-endian doubles (A, B, C), the Earth's 18 series one
// after another from record 0.
//
// usage: make-ephemeris SOURCE_DIR OUTPUT_DIR   (SOURCE_DIR holds earth.L0.vsop .. earth.R5.vsop)

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int earth_block_offset = 216;
constexpr int series_count = 18;
constexpr int max_terms = 2636;

struct Term {
    double a, b, c;
};

void put_le16(unsigned char* p, int v) {
    auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
    p[0] = static_cast<unsigned char>(u & 0xff);
    p[1] = static_cast<unsigned char>(u >> 8);
}

void put_le_double(unsigned char* p, double v) {
    std::uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>((u >> (8 * i)) & 0xff);
}

// Reads one series file; appends its terms to terms (count updated). Returns the number of terms
// or -1 after printing the reason.
int read_series(const char* path, Term* terms, int* count) {
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) {
        std::fprintf(stderr, "make-ephemeris: cannot open '%s': %s\n", path, std::strerror(errno));
        return -1;
    }
    char line[256];
    int n = 0;
    int line_number = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        ++line_number;
        char* p = line;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\n' || *p == '\r' || *p == '\0') continue;
        double v[3];
        for (double& x : v) {
            char* end = nullptr;
            x = std::strtod(p, &end);
            if (end == p) {
                std::fprintf(stderr, "make-ephemeris: %s:%d: expected three numbers\n", path,
                             line_number);
                std::fclose(f);
                return -1;
            }
            p = end;
        }
        if (*count >= max_terms) {
            std::fprintf(stderr, "make-ephemeris: more than %d terms\n", max_terms);
            std::fclose(f);
            return -1;
        }
        terms[(*count)++] = Term{v[0], v[1], v[2]};
        ++n;
    }
    std::fclose(f);
    if (n == 0) {
        std::fprintf(stderr, "make-ephemeris: '%s' holds no terms\n", path);
        return -1;
    }
    return n;
}

bool write_file(const char* path, const unsigned char* data, std::size_t size) {
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "make-ephemeris: cannot create '%s': %s\n", path,
                     std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "make-ephemeris: cannot write '%s'\n", path);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-ephemeris SOURCE_DIR OUTPUT_DIR\n");
        return 2;
    }
    static Term terms[max_terms];
    int count = 0;
    unsigned char index[earth_block_offset + 4 * series_count] = {};
    const char coordinates[3] = {'L', 'B', 'R'};
    int entry = 0;
    for (char coordinate : coordinates) {
        for (int power = 0; power <= 5; ++power, ++entry) {
            char path[4096];
            std::snprintf(path, sizeof path, "%s/earth.%c%d.vsop", argv[1], coordinate, power);
            int first = count;
            int n = read_series(path, terms, &count);
            if (n < 0) return 1;
            put_le16(index + earth_block_offset + 4 * entry, first);
            put_le16(index + earth_block_offset + 4 * entry + 2, n);
        }
    }
    static unsigned char data[max_terms * 24];
    for (int i = 0; i < count; ++i) {
        put_le_double(data + 24 * i, terms[i].a);
        put_le_double(data + 24 * i + 8, terms[i].b);
        put_le_double(data + 24 * i + 16, terms[i].c);
    }
    char path[4096];
    std::snprintf(path, sizeof path, "%s/planets.ndx", argv[2]);
    if (!write_file(path, index, sizeof index)) return 1;
    std::snprintf(path, sizeof path, "%s/planets.dat", argv[2]);
    if (!write_file(path, data, static_cast<std::size_t>(count) * 24)) return 1;
    std::printf("make-ephemeris: %d terms of the Earth written\n", count);
    return 0;
}
