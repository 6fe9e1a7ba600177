// The shut-down after the frame loop and the restart countdown.

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/platform/bmp_file.h"
#include "stelor/output/file_copy.h"
#include "stelor/output/log_file.h"
#include "stelor/output/night_end_images.h"
#include "stelor/run/exit_code.h"
#include "stelor/run/run.h"

namespace stelor::run {

namespace {

// Step 9: counts down to RecognitionRestartTime every 100 ms; ESC (or a stop signal) clears the
// restart flag and ends the wait.
void restart_countdown(Run& r) {
    set_screen_saver(r, false);
    const config::TimeOfDay& t = r.config.RecognitionRestartTime;
    r.web.waiting = web::RunPhase::waiting_to_restart;
    if (!count_down(r, t.hours, t.minutes,
                    "Stelor restart in %s. Press ESC to quit now without restart!")) {
        r.state.restart = false;
    }
}

// Shut-down step 3: the nine backward tracing plots in one image in the night's directory.
void save_tracing_mosaic(Run& r) {
    platform::ImageBuffer mosaic;
    if (!mosaic.allocate(stelor::output::tracing_mosaic_width(r.state.width),
                         stelor::output::tracing_mosaic_height(r.state.height))) {
        r.out.print("\n         ERROR: Could not write backward tracing image '%s%s'!\n",
                    r.base_directory, r.config.TracingImage);
        return;
    }
    core::GreyView plots[stelor::output::tracing_plot_count];
    for (int i = 0; i < stelor::output::tracing_plot_count; ++i)
        plots[i] = r.tracing_plots[i].view();
    stelor::output::build_tracing_mosaic(plots, mosaic.view());
    stelor::output::save_tracing_image(r.base_directory, r.config.TracingImage, mosaic.view(),
                                       image_settings(r).video, r.frame_time.time_text, r.out,
                                       &r.status);
}

// Shut-down step 7: the night's new reference star file, complete on disk before the program
// ends (a failure goes to the console: the log is closed by now).
void close_new_reference_file(Run& r) {
    std::FILE* f = r.new_reference_file;
    if (f == nullptr) return;
    r.new_reference_file = nullptr;
    bool ok = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    if (std::fclose(f) != 0) ok = false;
    if (!ok) {
        r.out.console_print("ERROR: Could not write new reference star file '%s'!\n",
                            r.new_reference_path);
    }
}

} // namespace

void release_video_platform(Run& r) {
    stop_web_page(r);
    if (r.video_open) r.video.close();
    r.video_open = false;
    r.display.close();
    r.screen.release();
}

int shut_down(Run& r) {
    RunState& s = r.state;
    r.web.ended = true;
    if (s.restart && r.video.is_recorded()) {
        r.out.print("%s No restart after the end of a recorded video!\n", r.frame_time.time_text);
        s.restart = false;
    }
    detect::save_flat_field(r.pipeline, r.pipeline_settings, r.frame_time.time_text, r.out,
                            &r.status);
    if (!r.pipeline.initialising) {
        core::GreyView sensitivity{r.pipeline.sensitivity_image.get(), r.state.width,
                                   r.state.height, r.state.width};
        stelor::output::save_sensitivity_image(r.config.SensitivityImage, sensitivity,
                                               image_settings(r).video, r.frame_time.time_text,
                                               r.out, &r.status);
    }
    if (r.config.EquatorialCoordinates == 1) save_tracing_mosaic(r);
    if (r.config.RealTimeFluxUpload == 1) {
        flux::finish_flux_upload(r.upload, r.frame_time.time_text, flux::upload_end_wait_s, r.out);
    }
    report_last_port_drops(r);
    if (r.config.SaveMeteorClip == 1) r.clips.stop(r.out);
    r.out.print("Freeing resources and finishing ... ok!\n\n");
    last_minute_at_shut_down(r);
    write_observing_statistics(r);
    finish_self_test(r);

    // The log, the reference star file and the input mask go into the night's directory, when
    // the output goes to a directory of its own.
    const bool own_directory = std::strcmp(r.config.BaseDirectory, r.state.start_directory) != 0;
    const char* night = r.base_directory[0] != '\0' ? r.base_directory : r.config.BaseDirectory;
    output::LogCopyPlace place;
    place.base_directory = own_directory ? night : r.config.BaseDirectory;
    place.start_directory = r.state.start_directory;
    place.image_saving_on =
        r.config.SaveSingleFrames > 0 || r.config.SaveMeteorBand == 1 || r.config.SaveSumImage == 1;
    output::close_log(r.out, false, true, place);
    detect::finish_threshold_history(r.pipeline);
    close_star_monitor(r);
    finish_flux(r);
    close_new_reference_file(r);
    if (own_directory && r.config.SaveMeteorData == 1) {
        output::copy_into_directory(night, r.config.ReferenceStars);
    }
    if (own_directory && r.config.UseInputMask == 1) {
        output::copy_into_directory(night, r.config.InputMask);
    }

    if (!s.restart) {
        if (s.end_time_reached &&
            static_cast<config::Quit>(r.config.QuitBehaviour) == config::Quit::with_confirmation) {
            r.out.console_print("Press any key ... ");
            wait_key(r);
            r.out.console_print("\n");
        }
    } else {
        restart_countdown(r);
    }
    int code = exit_code(s.restart, r.config.AutoRenameLogfile == 1, s.end_time_reached,
                         static_cast<config::Quit>(r.config.QuitBehaviour));
    code = exit_code_after_write_failure(code, r.out.log_failed);
    release_video_platform(r);
    r.key_reader.stop();
    return code;
}

} // namespace stelor::run
