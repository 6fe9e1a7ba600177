// Feeds arbitrary bytes to the site file reader and the sort, and verifies that every entry
// stays terminated and within its name size and that the list never exceeds its capacity.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "kalibron/site_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto list = std::make_unique<kalibron::SiteList>();
    kalibron::parse_site_file(std::string_view(reinterpret_cast<const char*>(data), size), *list);
    kalibron::sort_sites(*list);
    if (list->count < 0 || list->count > kalibron::max_sites) std::abort();
    for (int i = 0; i < list->count; ++i) {
        if (strnlen(list->sites[i].name, kalibron::site_name_size) >= kalibron::site_name_size)
            std::abort();
        if (i > 0 && std::strcmp(list->sites[i - 1].name, list->sites[i].name) > 0) std::abort();
    }
    kalibron::find_site_code(*list, 1);
    return 0;
}
