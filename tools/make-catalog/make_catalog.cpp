// make-catalog STARLIST OUTPUT: builds the binary star catalog kalibron.tyc from the
// Hipparcos/Tycho star list of the kstars-data package. Keeps the brightest 46,000 stars in order
// of increasing V magnitude (stars of equal magnitude in list order), positions J2000 as the list
// gives them. The catalog number of a star is its 1-based position in the star list.
#include "star_list_line.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kCatalogStars = 46000;

struct NumberedStar {
    std::int32_t number;
    starlist::StarListEntry entry;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-catalog STARLIST OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "make-catalog: cannot open star list '%s'\n", argv[1]);
        return 1;
    }
    std::vector<NumberedStar> stars;
    stars.reserve(130000);
    std::string line;
    long line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        if (line.empty() || line[0] == '#') continue;
        NumberedStar star{static_cast<std::int32_t>(stars.size() + 1), {}};
        if (!starlist::parse_star_list_line(line, star.entry)) {
            std::fprintf(stderr, "make-catalog: %s line %ld is not a star line\n", argv[1],
                         line_number);
            return 1;
        }
        stars.push_back(star);
    }
    if (in.bad()) {
        std::fprintf(stderr, "make-catalog: read error in '%s'\n", argv[1]);
        return 1;
    }
    if (stars.size() < kCatalogStars) {
        std::fprintf(stderr, "make-catalog: '%s' has only %zu stars, %zu are needed\n", argv[1],
                     stars.size(), kCatalogStars);
        return 1;
    }
    std::stable_sort(stars.begin(), stars.end(), [](const NumberedStar& a, const NumberedStar& b) {
        return a.entry.v_mag < b.entry.v_mag;
    });

    const std::string temporary = std::string(argv[2]) + ".part";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "make-catalog: cannot create '%s'\n", temporary.c_str());
        return 1;
    }
    bool ok = true;
    for (std::size_t i = 0; i < kCatalogStars && ok; ++i) {
        std::uint8_t record[starlist::kCatalogRecordBytes];
        starlist::encode_catalog_record(stars[i].number, stars[i].entry, record);
        ok = std::fwrite(record, sizeof record, 1, out) == 1;
    }
    ok = std::fclose(out) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), argv[2]) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "make-catalog: cannot write '%s'\n", argv[2]);
        return 1;
    }
    std::printf("make-catalog: %zu of %zu stars, V %.2f to %.2f, written to %s\n", kCatalogStars,
                stars.size(), static_cast<double>(stars.front().entry.v_mag),
                static_cast<double>(stars[kCatalogStars - 1].entry.v_mag), argv[2]);
    return 0;
}
