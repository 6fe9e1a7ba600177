/*
 * Runs a measurement from the command line to the written reference star file. run_tool parses the
 * arguments and start_up reads the input files and sets the defaults; then each image passes
 * through loading, date and time, threshold, detection and selection, with extra stages on the
 * first one, and end_of_run writes the result. An automatic run hands over to run_automatic
 * instead of the image loop. The stages work in place on the one Session, its star list, image
 * buffers and screen, so each relies on what the earlier ones left there. A stage that returns
 * false ends the run through error_exit, which discards the output begun in start_up.
 */
#include "kalibron/session.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "common/core/message_report.h"
#include "common/image/input_mask.h"
#include "common/platform/bmp_file.h"
#include "common/platform/data_files.h"
#include "common/platform/key_codes.h"
#include "common/platform/process_priority.h"
#include "common/platform/stop_request.h"
#include "kalibron/bmp_check.h"
#include "kalibron/detection_config_update.h"
#include "kalibron/measure/plate_circle_from_mask.h"
#include "kalibron/measure/plate_scale.h"
#include "kalibron/measure/star_detection.h"
#include "kalibron/reference_file.h"
#include "kalibron/tool_config.h"

namespace kalibron {

// Flushed at once, so the text is out before the tool waits for a key or ends.
void ConsoleSink::message(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

namespace {

// Bounded formatting into a caller's buffer (cut short when it does not fit).
__attribute__((format(printf, 3, 4))) void format_text(char* text, std::size_t size,
                                                       const char* format, ...) {
    va_list args;
    va_start(args, format);
    core::format_bounded(text, size, format, args);
    va_end(args);
}

// The format must contain exactly one %s. Text beyond 599 characters is cut, which can shorten a
// very long path in the message but not the path in use.
__attribute__((format(printf, 2, 0))) void say(Session& s, const char* format, const char* name) {
    char text[600];
    format_text(text, sizeof text, format, name);
    s.console.message(text);
}

// The error exit: the message has been shown; "Press any key ... ", one key, -1.
int error_exit(Session& s) {
    // Needs the key input started, which is why run_tool starts it before coming here with a bad
    // command line. The output is discarded first, so no half-finished file is left while the tool
    // waits.
    s.reference_out.discard();
    s.display.close();
    if (s.line.automatic) {
        // Nobody is there to press a key.
        s.keys.stop();
        return exit_error;
    }
    std::fputs("Press any key ... ", stdout);
    std::fflush(stdout);
    // A key pressed earlier must not dismiss the prompt before it can be read.
    s.keys.discard_waiting();
    s.keys.next();
    std::fputs("\n", stdout);
    std::fflush(stdout);
    s.keys.stop();
    return exit_error;
}

// The drift correction of a camera that does not drift: 0, 0, 15.042.
void reset_drift_correction(ToolState& st) {
    st.drift_state.alpha_deg = 0.0f;
    st.drift_state.beta_deg = 0.0f;
    st.drift_state.vel = 15.042f;
}

} // namespace

// The view does not own the pixels, and the buffer must hold width x height bytes. Rows follow
// each other without padding, which is why the width is passed again as the last value.
core::GreyView image_view(const ToolState& st, std::uint8_t* pixels) {
    return core::GreyView{pixels, st.width, st.height, st.width};
}

namespace {

// Both factors are widened before the multiplication, so the product is not formed in int.
std::size_t image_bytes(const ToolState& st) {
    return static_cast<std::size_t>(st.width) * static_cast<std::size_t>(st.height);
}

// The buffer starts zeroed. A failed allocation gives null instead of an exception, so the caller
// can report it; the previous buffer is freed in either case.
bool allocate_image(std::unique_ptr<std::uint8_t[]>& buffer, std::size_t size) {
    buffer.reset(new (std::nothrow) std::uint8_t[size]());
    return buffer != nullptr;
}

// Finds a data file of the working directory or the installed data folder; a file in neither
// gives "ERROR: The <what> '<name>' could not be opened (neither in ... nor in ...)!".
bool find_data_file(Session& s, const char* what, const char* name, char* path, std::size_t size) {
    const platform::DataPlaces places = platform::data_places("");
    if (platform::find_data_file(places, name, path, size)) return true;
    char where[1100];
    platform::missing_places_text(places, where, sizeof where);
    char text[1300];
    std::snprintf(text, sizeof text, "ERROR: The %s '%s' could not be opened%s!\n", what, name,
                  where);
    s.console.message(text);
    return false;
}

// Reads the catalog "kalibron.tyc" of the working directory, or the installed one (up to 46,000
// records).
bool read_catalog(Session& s) {
    char path[1024];
    if (!find_data_file(s, "star catalog", astro::kCatalogFileName, path, sizeof path))
        return false;
    std::string bytes;
    if (!read_text_file(path, bytes)) {
        s.console.message("ERROR: The star catalog 'kalibron.tyc' could not be opened!\n");
        return false;
    }
    // The division drops an incomplete record at the end of the file, and a longer catalog is cut
    // instead of refused: 46,100 records would give the first 46,000.
    std::size_t records = bytes.size() / astro::kCatalogRecordBytes;
    if (records > static_cast<std::size_t>(max_catalog_stars)) records = max_catalog_stars;
    char message[300];
    if (!astro::decode_catalog(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                               records * astro::kCatalogRecordBytes, astro::kCatalogFileName,
                               s.state.catalog->records, message, sizeof message)) {
        say(s, "%s\n", message);
        return false;
    }
    // Works from the records just decoded, so it cannot move ahead of decode_catalog.
    measure::compute_catalog_directions(*s.state.catalog);
    // No detection has run yet; -1 keeps this apart from a detection that found 0 stars.
    s.state.detected->count = -1;
    return true;
}

// The first image sets the size of the whole run, 384 x 288 or 320 x 240, and the others must
// match it. Has to run before any image buffer is allocated, since image_bytes takes the size from
// the state.
bool check_images(Session& s) {
    ToolState& st = s.state;
    for (int i = 0; i < st.image_count; ++i) {
        const char* name = s.line.images[i];
        int width = 0, height = 0;
        const BmpCheck check = check_grey_bmp(name, width, height);
        if (check == BmpCheck::unreadable) {
            say(s, "ERROR: The specified input file name '%s' is not valid!\n", name);
            return false;
        }
        bool ok = check == BmpCheck::grey_8bit;
        if (ok && i == 0) {
            ok = (width == 384 && height == 288) || (width == 320 && height == 240);
            st.width = width;
            st.height = height;
        } else if (ok) {
            ok = width == st.width && height == st.height;
        }
        if (!ok) {
            say(s, "ERROR: The specified input file '%s' is not a valid BMP file!\n", name);
            return false;
        }
    }
    return true;
}

// The -update read: the existing file's content, a backup copy of it, a first fit.
bool read_existing(Session& s) {
    // The old text is kept whole in update_text, so the backup is written from memory. It comes
    // last, after parsing has succeeded: a file that cannot be used gets no backup.
    const char* name = s.line.reference_file;
    char backup[4200];
    if (!read_text_file(name, s.update_text) || !backup_name(name, backup, sizeof backup)) {
        say(s, "ERROR: The reference star file name '%s' is invalid!\n", name);
        return false;
    }
    if (!parse_update_file(s.update_text, s.state, s.console)) return false;
    // From five stars on a fit is made, the same limit from which the star table is drawn with
    // errors; a smaller list is taken as it stands.
    if (s.state.list->count > 4) {
        refit_plate(s.state, s.state.list->count, s.console);
    }
    // The old file stays in place until the new one replaces it; the backup is a copy.
    if (!replace_file(backup, s.update_text)) {
        say(s, "ERROR: The backup file '%s' could not be written!\n", backup);
        return false;
    }
    return true;
}

// Takes brightness and contrast from the bytes at offsets 6 and 7, a reserved field of the BMP
// header. Only when both are 0 are they taken as missing and set to 128; a pair such as 0 and 90
// is used as it is.
void header_bytes(Session& s) {
    std::uint8_t bytes[2] = {0, 0};
    std::FILE* file = std::fopen(s.line.images[0], "rb");
    if (file != nullptr) {
        // A failed read may have filled one byte, so both are cleared to reach the default below.
        if (std::fseek(file, 6, SEEK_SET) != 0 || std::fread(bytes, 1, 2, file) != 2)
            bytes[0] = bytes[1] = 0;
        std::fclose(file);
    }
    if (bytes[0] == 0 && bytes[1] == 0) {
        s.console.message("WARNING: Can't read brightness and contrast values from BMP header. "
                          "Take default values instead!\n");
        bytes[0] = bytes[1] = 128;
    }
    s.state.video_brightness = bytes[0];
    s.state.video_contrast = bytes[1];
}

// Replaces defaults, so start_up must set those first. A file that cannot be read is no fault and
// leaves them in force.
void apply_tool_config(Session& s) {
    std::string text;
    if (!read_text_file(tool_config_file_name, text)) return;
    ToolConfigValues v;
    parse_tool_config(text, v, s.console);
    ToolState& st = s.state;
    // In an update the centre, noise level and site come from the reference star file and are not
    // overridden by these entries.
    if (!st.update) {
        if (v.has_centre_x) st.circle.x_px = v.centre_x_px;
        if (v.has_centre_y) st.circle.y_px = v.centre_y_px;
        if (v.has_noise_level) st.noise_level = v.noise_level;
        if (v.has_site_code) {
            const int index = find_site_code(st.sites, v.site_code);
            // A code missing from the site list leaves the site as it was, and config_gave_site
            // then stays false.
            if (index >= 0) st.site_index = index;
            s.config_gave_site = index >= 0;
        }
        // The date and time are kept as text; run_tool uses them later to carry the centre's right
        // ascension on to the time of the measurement.
        std::memcpy(st.config_date_word, v.date_word, sizeof st.config_date_word);
        std::memcpy(st.config_time_word, v.time_word, sizeof st.config_time_word);
    }
    // Applies to an update too: the reference star file gives only the circle's centre, and its
    // reader just assumes half the image diagonal as the radius.
    if (v.has_radius) st.circle.radius_px = v.radius_px;
    // The square is stored beside the radius and has to be renewed whenever the radius changes.
    st.circle.radius2_px2 = st.circle.radius_px * st.circle.radius_px;
    if (v.has_ra) st.centre_ra_hours[0] = v.ra_hours;
    if (v.has_dec) st.centre_dec_deg[0] = v.dec_deg;
    if (v.has_tilt) st.tilt_deg = v.tilt_deg;
    if (v.has_diameter) st.diameter_deg = v.diameter_deg;
    if (v.has_limiting_mag) st.limiting_mag = v.limiting_mag;
    // This is an index into the site list, not a site code. Coming last, it wins over the code
    // above and also over the site of an updated file.
    if (v.has_observing_site) {
        if (v.observing_site < st.sites.count) {
            st.site_index = v.observing_site;
            s.config_gave_site = true;
        } else
            s.console.message("WARNING: 'ObservingSite' in 'kalibron.cfg' is not in the site "
                              "list, ignored!\n");
    }
}

// A failure gives a warning only and the measurement goes on. The current brightness and contrast
// are passed along for the picture.
void take_screenshot(Session& s) {
    char error[200];
    platform::BmpSettings video{s.state.video_brightness, s.state.video_contrast};
    if (!image::save_screenshot(s.screen.buffer.view(), s.screenshots, "", video, error,
                                sizeof error))
        say(s, "WARNING: Could not save screenshot: %s\n", error);
}

// The order matters: the site list and the image size must be known before an existing file is
// parsed, and the defaults must be set before the configuration is applied. On false the caller
// goes to error_exit, which closes whatever was opened.
bool start_up(Session& s) {
    ToolState& st = s.state;
    st.image_count = s.line.image_count;
    st.drift = s.line.drift;
    st.update = s.line.update;
    // Comes first because error_exit waits for a key and stops the input whichever later step
    // fails.
    s.keys.start();
    platform::install_stop_handlers();
    if (!allocate_lists(st)) {
        s.console.message("ERROR: Not enough memory to allocate resources!\n");
        return false;
    }
    st.sites.count = 0;
    char site_path[1024];
    if (!find_data_file(s, "observing site file", site_file_name, site_path, sizeof site_path) ||
        !read_site_file(site_path, st.sites, s.console)) {
        return false;
    }
    if (!read_catalog(s)) return false;
    if (!check_images(s)) return false;
    if (!allocate_image(s.images.mask, image_bytes(st))) {
        s.console.message("ERROR: Not enough memory to allocate resources!\n");
        return false;
    }
    // 255 everywhere means that nothing is masked; a mask value of 0 takes a pixel out.
    std::memset(s.images.mask.get(), 255, image_bytes(st));
    if (s.line.mask_file != nullptr &&
        !image::read_input_mask(s.line.mask_file, st.width, st.height, s.images.mask.get(),
                                s.console, image::MaskReader::reference_star_tool))
        return false;
    // Needs the image size from check_images to bound the star positions, and the site list to
    // look up the file's site code.
    if (st.update && !read_existing(s)) return false;
    // The output is opened now, so that an unusable name shows up before the observer has done the
    // work.
    if (!s.reference_out.create(s.line.reference_file)) {
        say(s, "ERROR: The reference star file name '%s' is invalid!\n", s.line.reference_file);
        return false;
    }
    if (!st.update) {
        header_bytes(s);
        if (s.line.mask_file != nullptr) {
            st.circle = measure::plate_circle_from_mask(image_view(st, s.images.mask.get()));
        } else {
            // Without a mask the circle is centred and touches the upper and lower edge: centre
            // (192, 144) and radius 144 for 384 x 288.
            st.circle.x_px = static_cast<float>(st.width / 2);
            st.circle.y_px = static_cast<float>(st.height / 2);
            st.circle.radius_px = static_cast<float>(st.height / 2);
        }
        st.circle.radius2_px2 = st.circle.radius_px * st.circle.radius_px;
    }
    // Set in an update as well, since the existing file does not bring these values. Only the
    // first image's centre is needed; those of later images are derived from it.
    st.centre_ra_hours[0] = 5.6f;
    st.centre_dec_deg[0] = 0.0f;
    st.tilt_deg = 0;
    st.diameter_deg = 30.0f;
    st.limiting_mag = 5.5f;
    st.drift_state.rho_deg[0] = st.drift_state.rho_deg[1] = st.drift_state.rho_deg[2] = 0.0;
    if (st.update) {
        // An updated file of a drifting camera keeps the correction it was read with.
        if (st.mode != Mode::drifting) reset_drift_correction(st);
    } else {
        // These are areas in pixels, of which end_of_run writes the square roots as diameters: 16
        // gives 4 and 4 gives 2.
        st.largest_star_area = 16.0f;
        st.smallest_star_area = 4.0f;
        st.order = 1;
        st.site_index = 0;
        st.noise_level = 10;
        // Without drift, several images mean an unguided camera; a single image says nothing about
        // the mode.
        st.mode = st.drift ? Mode::drifting : st.image_count > 1 ? Mode::unguided : Mode::unknown;
        reset_drift_correction(st);
    }
    apply_tool_config(s);
    if (st.sites.count == 0) {
        // The site dialog and the written file need a site.
        s.console.message("ERROR: The observing site file 'kalibron.osc' lists no site!\n");
        return false;
    }
    if (!st.update) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 become January 2000. The
        // seconds start at 0, and the date dialog can change the whole instant.
        st.instants[0] = Instant{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                 local.tm_hour,        local.tm_min,     0};
    }
    if (!allocate_image(s.images.working, image_bytes(st)) ||
        !allocate_image(s.images.raw, image_bytes(st)) ||
        !allocate_image(s.images.star, image_bytes(st)) ||
        !allocate_image(s.images.scratch, image_bytes(st)) ||
        !s.screen.set_up(st.width, st.height)) {
        s.console.message("ERROR: Not enough memory to allocate resources!\n");
        return false;
    }
    // The buffers and the screen are set up even for an automatic run, because end_of_run draws
    // into them there too.
    if (s.line.automatic) return true; // no window for a run without keys
    s.display.open("Kalibron", true, s.keys.queue());
    s.display.select(s.screen.buffer.view());
    s.keys.attach(&s.display);
    // The handler keeps a reference to the session, which therefore has to outlive the key input;
    // run_tool owns it until the end.
    s.keys.on_screenshot([&s] { take_screenshot(s); });
    s.display.raise();
    platform::raise_process_priority();
    s.display.refresh_now();
    return true;
}

// The end of a measurement: files, the saved message and the configuration update.
int end_of_run(Session& s, int second_first_index) {
    ToolState& st = s.state;
    // In a drift run only the first image's stars are written: with 40 on the first image and 35
    // on the second, the list is cut from 75 to 40. The second image's stars serve only during the
    // measurement.
    if (st.drift) st.list->count = second_first_index;
    redraw_state(s, 0);
    draw_star_table(s.screen, st, 0, st.list->count >= 4);
    platform::clear(s.screen.zoom, 0);
    show_working_image(s);
    // The star buffer holds the catalog window as stage_selection saved it, without the
    // selection's marks.
    platform::copy_from_bytes(s.screen.catalog, s.images.star.get(), image_bytes(st));
    // This also changes the state, raising the noise level to at least 5 and setting the star
    // areas as written. The configuration values below must be taken after it to agree with the
    // file.
    const std::string text = format_reference_file(st, st.list->count);
    if (!s.reference_out.commit(text)) {
        say(s, "ERROR: The reference star file '%s' could not be written!\n",
            s.line.reference_file);
        return error_exit(s);
    }
    ToolConfigOut out;
    out.centre_x_px = st.circle.x_px;
    out.centre_y_px = st.circle.y_px;
    out.radius_px = st.circle.radius_px;
    out.ra_hours = st.centre_ra_hours[0];
    out.dec_deg = st.centre_dec_deg[0];
    out.tilt_deg = st.tilt_deg;
    out.diameter_deg = st.diameter_deg;
    out.limiting_mag = st.limiting_mag;
    out.noise_level = st.noise_level;
    // The state holds areas, the configuration diameters, hence the square roots.
    out.max_star_diameter_px = std::sqrt(st.largest_star_area);
    out.min_star_diameter_px = std::sqrt(st.smallest_star_area);
    out.site_code = st.sites.sites[st.site_index].site_code;
    const Instant& t = st.instants[0];
    out.year = t.year, out.month = t.month, out.day = t.day;
    out.hour = t.hour, out.minute = t.minute, out.second = t.second;
    replace_file(tool_config_file_name, format_tool_config(out));

    platform::clear(s.screen.dialog, 0);
    char message[600];
    format_text(message, sizeof message, "The data has been saved in the file '%s'!",
                s.line.reference_file);
    s.screen.text(s.screen.dialog, 10, 15, message);
    say(s, "%s\n", message);

    char config[4200];
    std::string config_text;
    // True only when a name could be formed and the file was read; config_text is used below on
    // that condition alone.
    const bool have_config = detection_config_name(s.line.reference_file, config, sizeof config) &&
                             read_text_file(config, config_text);
    // The field's height the plate measured against the configured one, which sets how far the
    // detection looks for a meteor's next point.
    double frame_size_deg = 0.0;
    if (have_config && st.plate && frame_size_of(config_text, frame_size_deg)) {
        // The scale is per pixel in arcminutes, so 60 turns the product into degrees: 5 arcminutes
        // over 288 pixels make 24 degrees.
        const double height_deg = measure::plate_scale(*st.plate, st.circle) * st.height / 60.0;
        if (frame_size_advice(height_deg, frame_size_deg, config, message, sizeof message))
            say(s, "%s\n", message);
    }
    if (s.line.automatic) {
        // A run without keys leaves stelor's configuration to the caller.
    } else if (!have_config) {
        s.screen.text(s.screen.dialog, 10, 45, "Press Enter to leave!");
        s.keys.next();
    } else {
        s.screen.text(s.screen.dialog, 10, 45,
                      "Shall I update the 'ReferenceStars' entry in the configuration");
        format_text(message, sizeof message, "file '%s' (Y/N)? ", config);
        s.screen.text(s.screen.dialog, 10, 65, message);
        // A key left over from the selection must not be taken as consent to change the file.
        s.keys.discard_waiting();
        bool update = false;
        // Keys other than the listed ones are ignored and the question stays.
        for (;;) {
            const int key = s.keys.next();
            // The end of the key input answers no: the file is changed only when asked to.
            if (key == 'N' || key == 'n' || key == platform::key_esc || key == key_input_end) break;
            if (key == 'Y' || key == 'y' || key == platform::key_enter) {
                update = true;
                break;
            }
        }
        if (update) {
            platform::clear(s.screen.dialog, 0);
            // The new text is made from the content read above, with the entry for the reference
            // stars replaced, and the file is written as a whole.
            if (replace_file(config, update_reference_entry(config_text, s.line.reference_file))) {
                format_text(message, sizeof message,
                            "The configuration file '%s' has been updated!", config);
            } else {
                format_text(message, sizeof message,
                            "ERROR: The configuration file '%s' could not be updated!", config);
            }
            s.screen.text(s.screen.dialog, 10, 15, message);
            say(s, "%s\n", message);
            s.screen.text(s.screen.dialog, 10, 45, "Press Enter to leave!");
            s.keys.next();
        }
    }
    // Also reached by an automatic run, whose window was never opened, so these calls have to
    // accept that.
    s.display.deselect();
    s.display.close();
    s.keys.stop();
    std::fflush(stdout);
    return exit_done;
}

} // namespace

// Makes end_of_run, which is local to this file, available to other code. Only for runs without
// drift: there the 0 is not looked at, while in a drift run it would empty the star list.
int finish_run(Session& s) {
    return end_of_run(s, 0);
}

// Replaces the whole image window, so marks and crosshairs have to be drawn after it.
void show_working_image(Session& s) {
    platform::copy_from_bytes(s.screen.image, s.images.working.get(), image_bytes(s.state));
}

// During the selection the count includes the candidate, so errors appear from four identified
// stars on (4 + 1 = 5).
void redraw_state(Session& s, int u) {
    draw_data_screen(s.screen, s.state, u);
    draw_star_table(s.screen, s.state, u, s.state.list->count > 4);
}

bool stage_load(Session& s, int u) {
    ToolState& st = s.state;
    platform::clear(s.screen.catalog, 0);
    platform::clear(s.screen.zoom, 0);
    s.screen.label_image(u + 1);
    s.screen.label_catalog("Star Catalog");
    platform::ImageBuffer image;
    platform::BmpSettings settings;
    char error[200];
    // The file is opened anew here, after check_images looked at it during start-up, so its size
    // is compared once more before its pixels go into buffers of the fixed size.
    if (!platform::import_bmp(s.line.images[u], image, settings, error, sizeof error) ||
        image.width() != st.width || image.height() != st.height) {
        say(s, "ERROR: The specified input file name '%s' is not valid!\n", s.line.images[u]);
        return false;
    }
    // Two copies are kept: the working image is filtered and inverted for display, while the raw
    // one stays as read and is the source for filtering and measuring.
    platform::copy_to_bytes(image.view(), s.images.working.get(), image_bytes(st));
    platform::copy_to_bytes(image.view(), s.images.raw.get(), image_bytes(st));
    show_working_image(s);
    // Marks where this image's stars begin in the common list. After 40 stars on the first image
    // the second begins at 40; in an update the stars read from the file belong to the first
    // image, which therefore begins at 0.
    st.first_index = st.display_from = (st.update && u == 0) ? 0 : st.list->count;
    if (st.drift && u > 0) {
        // The list holds just the first image's stars here, as its candidate was removed on
        // leaving. The drifting field keeps its place, so the centre is taken over unchanged.
        refit_plate(st, st.list->count, s.console);
        st.centre_ra_hours[u] = st.centre_ra_hours[0];
        st.centre_dec_deg[u] = st.centre_dec_deg[0];
    }
    draw_star_table(s.screen, st, u, st.list->count > 4);
    return true;
}

bool stage_date_and_time(Session& s, int u) {
    ToolState& st = s.state;
    // Stays 0 for the first image and in guided mode, where the function returns early.
    st.sidereal_offset_hours = 0.0;
    if (u > 0) {
        // The previous image's instant and centre are the starting values that the dialog shows
        // and the observer corrects.
        st.instants[u] = st.instants[u - 1];
        st.centre_ra_hours[u] = st.centre_ra_hours[u - 1];
        st.centre_dec_deg[u] = st.centre_dec_deg[u - 1];
    }
    draw_data_screen(s.screen, st, u);
    if (st.mode == Mode::guided) return true;
    run_date_and_time_dialog(s, u);
    if (u > 0) {
        // The elapsed time is taken between the first two images whatever u is, whereas the
        // sidereal offset belongs to image u.
        st.drift_state.elapsed_hours = measure::elapsed_clock_hours(st.instants[1], st.instants[0]);
        st.sidereal_offset_hours = measure::sidereal_offset_hours(st.instants[u], st.instants[0]);
        st.offset_t_cent = measure::image_centuries(st.instants[u]);
        // A drifting field keeps the first image's centre; otherwise the sky has turned on about
        // the pole of date.
        double ra = st.centre_ra_hours[0], dec = st.centre_dec_deg[0];
        // Turns the first image's centre by the whole offset since then, instead of going on from
        // the image before, so rounding does not add up over the images.
        if (!st.drift)
            measure::turn_by_offset(st.centre_ra_hours[0], st.centre_dec_deg[0],
                                    st.sidereal_offset_hours, st.offset_t_cent, ra, dec);
        st.centre_ra_hours[u] = static_cast<float>(ra);
        st.centre_dec_deg[u] = static_cast<float>(dec);
    }
    return true;
}

// Reads the star image, so it must run before stage_selection reuses that buffer for the catalog
// picture. The catalog window is passed to the detection and cleared afterwards, and detected_all
// keeps a copy of the result for the automatic selection.
void stage_star_detection(Session& s, int u) {
    ToolState& st = s.state;
    measure::detect_stars(image_view(st, s.images.star.get()), st.noise_level, s.screen.catalog,
                          *st.detected);
    *st.detected_all = *st.detected;
    platform::clear(s.screen.catalog, 0);
    char text[80];
    std::snprintf(text, sizeof text, "Number of Detected Stars               : %i ",
                  st.detected->count);
    draw_data_screen(s.screen, st, u);
    // Drawn after the data screen, which would otherwise cover the line.
    s.screen.text(s.screen.data, 10, 115, text);
}

int run_tool(int argc, const char* const* argv) {
    bool help = false;
    // Answered before a session exists, so a request for help or the banner needs no files, keys
    // or window.
    if (info_request(argc, argv, help)) {
        if (help) {
            print_usage(stdout);
        } else {
            print_banner(stdout);
        }
        // Gives 1 when the text could not be written out, for instance to a full disk.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::unique_ptr<Session> session(new (std::nothrow) Session);
    if (!session) {
        std::fputs("ERROR: Not enough memory to allocate resources!\n", stdout);
        return exit_error;
    }
    Session& s = *session;
    if (!parse_command_line(argc, argv, s.line)) {
        print_usage(stdout);
        // error_exit waits for a key, and start_up, which normally starts the input, has not run.
        s.keys.start();
        return error_exit(s);
    }
    if (!start_up(s)) return error_exit(s);
    if (s.line.automatic) {
        const int code = run_automatic(s);
        if (code != exit_done) return error_exit(s);
        return code;
    }
    ToolState& st = s.state;
    int second_first_index = 0;
    for (int u = 0; u < st.image_count; ++u) {
        if (!stage_load(s, u)) return error_exit(s);
        // The number of stars kept from the first image, at which end_of_run cuts the list of a
        // drift run.
        if (u == 1) second_first_index = st.list->count;
        // Once a stage returns false, the conditions below skip the remaining ones and the run
        // ends after the last of them.
        bool going = true;
        if (u == 0) going = stage_site_and_mode(s);
        going = going && stage_date_and_time(s, u);
        if (going && u == 0) {
            // The configured right ascension belongs to the configured date and time, so it is
            // advanced to the instant just entered. This needs both words and must come after the
            // date dialog and before stage_plate_centre uses the centre.
            if (st.config_date_word[0] != '\0' && st.config_time_word[0] != '\0' &&
                st.mode != Mode::guided) {
                const Instant& t = st.instants[0];
                st.centre_ra_hours[0] = static_cast<float>(advance_ra_hours(
                    st.centre_ra_hours[0], st.config_date_word, st.config_time_word, t.month, t.day,
                    t.hour, t.minute, t.second));
                draw_star_table(s.screen, st, 0, st.list->count > 4);
            }
            going = stage_plate_centre(s, u);
        }
        going = going && stage_star_threshold(s, u);
        if (going) stage_star_detection(s, u);
        // Later images of a run without drift are not identified again; their centre was turned
        // from the first image's in stage_date_and_time.
        if (going && (u == 0 || st.drift)) going = stage_field_identification(s, u);
        going = going && stage_selection(s, u);
        if (!going) {
            // Tells a requested stop from key input that simply ran out; both make a stage return
            // false.
            if (platform::stop_requested())
                s.console.message("ERROR: The measurement was stopped before it was complete!\n");
            else
                s.console.message("ERROR: The key input ended before the measurement was "
                                  "complete!\n");
            return error_exit(s);
        }
    }
    return end_of_run(s, second_first_index);
}

} // namespace kalibron
