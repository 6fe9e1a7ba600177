// skysim: renders a simulated night from a scenario file into a video, a truth file, a
// configuration file for the detection program and a reference star file.
#include "skysim/reference_stars.h"
#include "skysim/renderer.h"
#include "skysim/scenario.h"
#include "skysim/snapshot.h"
#include "skysim/stamp_mask.h"
#include "skysim/star_catalog.h"
#include "skysim/stelor_config.h"
#include "skysim/truth_file.h"
#include "skysim/video_writer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits.h>
#include <memory>
#include <string>
#include <vector>

namespace {

void usage() {
    std::fprintf(
        stderr,
        "usage: skysim SCENARIO -o PREFIX [--catalog FILE]\n"
        "              [--format y4m|mkv|h264|h264-lossy]\n"
        "              [--snapshot]\n"
        "writes PREFIX.y4m or PREFIX.mkv (FFV1, lossless or lossy H.264), PREFIX.truth.csv, "
        "PREFIX.cfg and PREFIX.ref;\n"
        "with --snapshot also PREFIX.snapshot.bmp, the first frame at working size\n");
}

/// Absolute form of a path whose directory exists.
std::string absolute(const std::string& path) {
    // Only the directory goes through realpath, because the file itself may not exist yet.
    // "out/a.mkv" splits into "out/" and "a.mkv"; a bare name is resolved against the current
    // directory.
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char resolved[PATH_MAX];
    // When the directory cannot be resolved the path stays as given, so the result may still be
    // relative.
    if (!realpath(dir.c_str(), resolved)) return path;
    std::string out = resolved;
    // realpath returns no trailing slash except for the root, where adding one would double it.
    if (out.empty() || out.back() != '/') out += '/';
    return out + name;
}

// The slash is kept, so a file name can be appended directly; a path without a directory gives an
// empty string, which leaves the appended name relative to the current directory.
std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

// Works in a fixed order: arguments, scenario, catalog, renderer, then video and truth frame by
// frame, and last the reference stars, mask and configuration. Exit code 2 means wrong usage, 1 a
// failure while working and 0 success, which includes runs that printed a warning.
int main(int argc, char** argv) {
    const char* scenario_path = nullptr;
    const char* prefix = nullptr;
    const char* catalog_arg = nullptr;
    const char* format_arg = nullptr;
    bool snapshot = false;
    for (int i = 1; i < argc; ++i) {
        // An option that needs a value but comes last fails its test, falls through to the final
        // branch and ends in the usage text. So does a second scenario path. When an option is
        // repeated, the last value counts.
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            prefix = argv[++i];
        else if (std::strcmp(argv[i], "--catalog") == 0 && i + 1 < argc)
            catalog_arg = argv[++i];
        else if (std::strcmp(argv[i], "--format") == 0 && i + 1 < argc)
            format_arg = argv[++i];
        else if (std::strcmp(argv[i], "--snapshot") == 0)
            snapshot = true;
        else if (argv[i][0] != '-' && !scenario_path)
            scenario_path = argv[i];
        else {
            usage();
            return 2;
        }
    }
    if (!scenario_path || !prefix) {
        usage();
        return 2;
    }
    char error[512] = {};
    // The event arrays make a Scenario more than 100 kB large, so it lives on the heap. It starts
    // with the defaults that the parser expects.
    auto sc = std::make_unique<skysim::Scenario>();
    if (!skysim::load_scenario(scenario_path, *sc, error, sizeof error)) {
        std::fprintf(stderr, "skysim: %s: %s\n", scenario_path, error);
        return 1;
    }
    // The command line wins over the scenario's format. This has to be settled before the video's
    // extension is chosen and the writer is opened.
    if (format_arg) {
        if (std::strcmp(format_arg, "y4m") == 0)
            sc->format = skysim::OutputFormat::Y4m;
        else if (std::strcmp(format_arg, "mkv") == 0)
            sc->format = skysim::OutputFormat::Mkv;
        else if (std::strcmp(format_arg, "h264") == 0)
            sc->format = skysim::OutputFormat::H264;
        else if (std::strcmp(format_arg, "h264-lossy") == 0)
            sc->format = skysim::OutputFormat::H264Lossy;
        else {
            usage();
            return 2;
        }
    }
    std::string catalog_path;
    // The option comes first and is taken as typed, relative to the current directory. A relative
    // name from the scenario is taken relative to the scenario file instead: "nights/a.txt" naming
    // "stars.dat" reads "nights/stars.dat".
    if (catalog_arg)
        catalog_path = catalog_arg;
    else if (sc->catalog[0] == '/')
        catalog_path = sc->catalog;
    else if (sc->catalog[0])
        catalog_path = directory_of(scenario_path) + sc->catalog;
    else {
        std::fprintf(stderr, "skysim: no star catalog: give --catalog or 'catalog =' in %s\n",
                     scenario_path);
        return 1;
    }
    std::vector<skysim::CatalogStar> catalog;
    if (!skysim::read_catalog(catalog_path.c_str(), catalog, error, sizeof error)) {
        std::fprintf(stderr, "skysim: %s\n", error);
        return 1;
    }
    // Only a warning: the night is rendered all the same.
    if (sc->year < 1990 || sc->year > 2099)
        std::fprintf(stderr, "skysim: warning: the detection program accepts reference dates "
                             "from 1990 to 2099 only\n");

    // init must succeed before the sizes, frame count and axis are asked for further down.
    auto renderer = std::make_unique<skysim::Renderer>();
    if (!renderer->init(*sc, catalog, error, sizeof error)) {
        std::fprintf(stderr, "skysim: %s\n", error);
        return 1;
    }
    const std::string base = prefix;
    // The video, reference, night directory and mask are named in the configuration file, so they
    // are made absolute and do not depend on where the detection program is started. The truth,
    // configuration and snapshot paths are used only here and stay as given. All formats but Y4M
    // share the .mkv container.
    const std::string video =
        absolute(base + (sc->format == skysim::OutputFormat::Y4m ? ".y4m" : ".mkv"));
    const std::string truth = base + ".truth.csv";
    const std::string config = base + ".cfg";
    const std::string reference = absolute(base + ".ref");
    const std::string night_dir = absolute(base + ".night");
    const std::string mask = absolute(base + ".mask.bmp");
    const std::string snapshot_path = base + ".snapshot.bmp";

    // Checked before the video and truth files are opened, so a refused name leaves neither
    // behind. The paths are absolute, so a blank in the current directory's own name counts too,
    // as in "/data/my sky" with the prefix "a".
    for (const std::string* path : {&video, &reference, &night_dir, &mask}) {
        if (path->find_first_of(" \t") != std::string::npos) {
            std::fprintf(stderr,
                         "skysim: '%s': the configuration file cannot name paths with "
                         "blanks\n",
                         path->c_str());
            return 1;
        }
    }
    int num = 0, den = 0;
    skysim::frame_rate(sc->standard, num, den);
    skysim::VideoWriter writer;
    if (!writer.open(video.c_str(), sc->format, renderer->grab_width(), renderer->grab_height(),
                     num, den, sc->bitrate_bps, error, sizeof error)) {
        std::fprintf(stderr, "skysim: %s\n", error);
        return 1;
    }
    FILE* truth_file = std::fopen(truth.c_str(), "w");
    if (!truth_file) {
        std::fprintf(stderr, "skysim: cannot create truth file '%s'\n", truth.c_str());
        return 1;
    }
    // From here on `ok` carries the first failure: a header that cannot be written keeps the loop
    // from rendering at all.
    bool ok = skysim::write_truth_header(truth_file, *sc, *renderer);
    // One byte per pixel; the cast comes before the product so that it is computed in size_t.
    std::vector<uint8_t> frame(static_cast<size_t>(renderer->grab_width()) *
                               renderer->grab_height());
    const auto started = std::chrono::steady_clock::now();
    skysim::FrameInfo info;
    // A frame of a size of its own is reduced as the detection program reduces it.
    std::vector<uint8_t> working(static_cast<size_t>(renderer->width()) * renderer->height());
    const bool own_size = sc->frame_width > 0;
    for (int n = 0; n < renderer->frames() && ok; ++n) {
        renderer->render(n, frame.data(), info);
        // The frame is reduced first, so write_snapshot_bmp gets equal input and output sizes and
        // averages over single pixels, changing nothing. Without a size of its own the frame goes
        // in at grab size and is averaged there.
        if (n == 0 && snapshot && own_size) renderer->reduce(frame.data(), working.data());
        if (n == 0 && snapshot &&
            !skysim::write_snapshot_bmp(
                snapshot_path.c_str(), own_size ? working.data() : frame.data(),
                own_size ? renderer->width() : renderer->grab_width(),
                own_size ? renderer->height() : renderer->grab_height(), renderer->width(),
                renderer->height(), error, sizeof error)) {
            std::fprintf(stderr, "skysim: %s\n", error);
            return 1;
        }
        // The truth of a frame is written only after its picture was accepted, from the `info`
        // that render filled for the same frame.
        ok = writer.write(frame.data(), error, sizeof error) &&
             skysim::write_truth_frame(truth_file, *sc, *renderer, n, info);
    }
    // Buffered rows may reach the disk only at fclose, so a full disk can show up here first. Both
    // files are closed even when the loop stopped early.
    if (std::fclose(truth_file) != 0) ok = false;
    if (!writer.close(error, sizeof error)) ok = false;
    if (!ok) {
        // The truth functions report failure by their return value alone, so an empty `error`
        // points to the truth file.
        std::fprintf(stderr, "skysim: %s\n", error[0] ? error : "cannot write the truth file");
        return 1;
    }
    // The time covers rendering, encoding and closing the files, but not the star measurement that
    // follows.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::vector<skysim::MeasuredStar> stars(skysim::kMaxMeasuredStars);
    const int star_count =
        skysim::measure_reference_stars(*renderer, *sc, stars.data(), skysim::kMaxMeasuredStars);
    // Too few stars do not stop the run; the reference file is still written with those that were
    // found.
    if (star_count < 4)
        std::fprintf(stderr, "skysim: warning: only %i reference stars could be measured\n",
                     star_count);
    // A burnt-in time stamp is masked out of the detection.
    std::vector<uint8_t> mask_pixels;
    skysim::stamp_mask(*sc, mask_pixels);
    // The chain stops at the first failure, whose message is in `error`. The configuration comes
    // last, so the mask and reference file it names have been written by then. Without a time
    // stamp no mask file is written and the configuration gets a null mask path.
    if ((sc->timestamp && !skysim::write_mask_bmp(mask.c_str(), mask_pixels, renderer->width(),
                                                  renderer->height(), error, sizeof error)) ||
        !skysim::write_reference_file(reference.c_str(), *sc, *renderer, stars.data(), star_count,
                                      error, sizeof error) ||
        !skysim::write_stelor_config(config.c_str(), *sc, video.c_str(), reference.c_str(),
                                     night_dir.c_str(), sc->timestamp ? mask.c_str() : nullptr,
                                     error, sizeof error)) {
        std::fprintf(stderr, "skysim: %s\n", error);
        return 1;
    }
    // The rate is guarded against a measured time of zero; 500 frames in 2.5 s print as 200
    // frames/s.
    std::printf("skysim: %i frames of %ix%i in %.2f s (%.0f frames/s)\n", renderer->frames(),
                renderer->grab_width(), renderer->grab_height(), seconds,
                seconds > 0 ? renderer->frames() / seconds : 0.0);
    std::printf(
        "skysim: camera axis alt %.2f az %.2f, %zu catalog stars used, %i reference stars\n",
        renderer->axis_alt_deg(), renderer->axis_az_deg(), renderer->field_stars().size(),
        star_count);
    std::printf("skysim: video %s\nskysim: truth %s\nskysim: config %s\nskysim: reference %s\n",
                video.c_str(), truth.c_str(), config.c_str(), reference.c_str());
    return 0;
}
