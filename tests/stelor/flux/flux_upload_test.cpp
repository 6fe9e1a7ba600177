// The flux upload end to end: the real archiver and upload program against a small HTTP server on
// 127.0.0.1 that stores what it receives; a server that is down, answers 500 or is slow leaves
// the files as they are and is logged; the argument vectors of the two programs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "stelor/flux/flux_upload.h"

#include "stelor/output/temp_dir.h"

// POSIX leaves the declaration of environ to the program. It is handed to the spawned programs so
// that they inherit this environment.
extern char** environ;

namespace {

using testing_support::read_file;

namespace fs = std::filesystem;
using namespace stelor::flux;

// Collects the messages in one string as they come, adding no line breaks. The tests compare the
// whole string, so an unexpected extra message fails them too; they clear it between phases.
class Lines final : public core::MessageSink {
  public:
    void message(const char* text) override { all += text; }
    std::string all;
};

// Runs a program to its end; its exit status, or -1.
int run_program(const char* const* argv) {
    pid_t pid = 0;
    // posix_spawnp searches PATH and reports failure through its return value. The vector has to
    // end in a null pointer; the cast is needed because the C interface takes pointers to
    // non-const.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return -1;
    int status = 0;
    // A program ended by a signal has no exit status and also gives -1.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A port on 127.0.0.1 that nobody listens on.
int closed_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left 0, so the system picks a free one and getsockname tells which. The socket
    // never listens and is closed again, so a connection to that port is refused at once instead
    // of timing out.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

// The configuration with @PORT@ as a place holder that start() fills in. The camera name and the
// observer code are in small letters, while the tests start as CAM1 and expect ANBER in the VMO
// file. Several values contain blanks, so a value reaches to the end of its line.
const char* zelvor_text = "FluxServer 127.0.0.1:@PORT@\n"
                          "FluxForm upload/flux\n"
                          "FluxOptions --connect-timeout 2\n"
                          "CameraName01 cam1\n"
                          "ObserverFirstName01 Anna\n"
                          "ObserverLastName01 Berg\n"
                          "ObserverCode01 anber\n"
                          "ObservingSiteName01 Hill\n"
                          "ObservingSiteCountry01 Germany\n"
                          "CameraType01 Watec\n"
                          "IntensifierType01 Gen II\n"
                          "LensType01 Fujinon\n"
                          "LensFocalLength01 12 mm\n"
                          "LensFStop01 0.8\n";

class FluxUploadRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("stelor-upload-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        root_ = dir_;
        fs::remove_all(dir_);
        make_night(dir_);
    }
    void TearDown() override {
        stop_server();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // The working folder `dir` with its night's flux files and the server's store.
    void make_night(const fs::path& dir) {
        dir_ = dir;
        fs::create_directories(dir_ / "night");
        fs::create_directories(dir_ / "store");
        std::ofstream(dir_ / "night/SPO.flx") << "Date: 12.08.2020\n22:00 60 5.5 0 1000 1\n";
        std::ofstream(dir_ / "night/PER.flx") << "Date: 12.08.2020\n22:00 60 5.5 40 900 2\n";
        std::ofstream(dir_ / "night/notes.txt") << "not a flux file\n";
    }

    // The upload server in the given mode; returns its port.
    int start_server(const std::string& mode, const std::string& delay = "0") {
        const std::string port_file = (dir_ / "port").string();
        const std::string store = (dir_ / "store").string();
        const std::string script = STELOR_SOURCE_DIR "/tests/stelor/flux/upload_server.py";
        const char* argv[] = {
            "/usr/bin/python3", script.c_str(), port_file.c_str(), store.c_str(), mode.c_str(),
            delay.c_str(),      nullptr};
        // An EXPECT, because ASSERT needs a function that returns void and this one returns the
        // port.
        EXPECT_EQ(posix_spawn(&server_, argv[0], nullptr, nullptr, const_cast<char* const*>(argv),
                              environ),
                  0);
        // The server reports its port through this file, awaited for up to 3 s. stop_server() does
        // not remove the file, so a second start in the same test would read the old port at once;
        // the tests here start at most one server each.
        for (int i = 0; i < 300 && !fs::exists(port_file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return std::stoi(read_file(port_file));
    }
    void stop_server() {
        // The guard makes a second call harmless, as when a test stops the server before TearDown
        // does. It matters because kill() with process number 0 would signal the whole process
        // group of the test.
        if (server_ <= 0) return;
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
        server_ = 0;
    }

    bool start(int port, int timeout_s = 20) {
        std::string text = zelvor_text;
        text.replace(text.find("@PORT@"), 6, std::to_string(port));
        std::ofstream(dir_ / "Zelvor.VMO") << text; // as copied from a Windows disk
        working_ = dir_.string() + "/";
        base_ = (dir_ / "night").string() + "/";
        UploadStart s;
        s.working_directory = working_.c_str();
        s.base_directory = base_.c_str();
        s.camera = "CAM1";
        s.night = {12, 8, 2020};
        s.field.site_code = 7;
        s.field.longitude_deg = 11.6;
        s.field.latitude_deg = 48.1;
        s.field.altitude_m = 520;
        s.field.nominal_limiting_mag = 6.5;
        s.field.centre_alt_deg = 60.0;
        s.field.centre_az_deg = 90.0;
        s.field.field_area_deg2 = 880.4;
        s.field.collection_area_km2 = 3456.7;
        s.upload_timeout_s = timeout_s;
        if (!uploader_.empty()) s.uploader = uploader_.c_str();
        return start_flux_upload(u_, s, warning_, sizeof warning_, log_);
    }
    // Waits until the running program has ended (at most 10 s).
    void wait_idle() {
        for (int i = 0; i < 1000 && flux_upload_busy(u_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(flux_upload_busy(u_));
    }
    void step(int minute) {
        char time[16];
        std::snprintf(time, sizeof time, "22:%02i:00", minute);
        flux_upload_minute(u_, minute, time, log_);
    }
    std::string zip() const { return (dir_ / "20200812_CAM1.zip").string(); }

    fs::path root_, dir_;
    std::string working_, base_;
    std::string uploader_; // the upload program; empty: curl
    pid_t server_ = 0;
    FluxUpload u_;
    char warning_[300] = {};
    Lines log_;
};

TEST_F(FluxUploadRun, TheServerReceivesAZipWithTheVmoFileAndTheFluxFiles) {
    const int port = start_server("ok");
    ASSERT_TRUE(start(port)) << warning_;
    const std::string vmo = read_file(dir_ / "night/20200812.VMO");
    // 22 is the length of the first line with its line break.
    EXPECT_EQ(vmo.substr(0, 22), "Format Stelor FLX 1.0\n");
    // The line breaks around each text make it match a whole line, so a value with extra digits
    // would not pass.
    for (const char* line :
         {"\nObserverCode ANBER\n", "\nReporterLastName Berg\n", "\nObservingSiteCode 7\n",
          "\nObservingSiteLongitude 11.60000\n", "\nCameraName CAM1\n", "\nCameraNominalLM 6.5\n",
          "\nFieldOfViewAz 90.0\n", "\nFieldOfViewSquareDeg 880\n", "\nFieldOfViewSquareKm 3457\n"})
        EXPECT_NE(vmo.find(line), std::string::npos) << line << vmo;

    step(11); // the first step on an odd minute has nothing to upload
    EXPECT_EQ(u_.child, 0);
    // Even minutes pack the archive and odd minutes send it. The wait makes sure that the zip is
    // finished before minute 13 uploads it.
    step(12);
    wait_idle();
    EXPECT_TRUE(fs::exists(zip()));
    step(13);
    // The end of the night waits for the upload and collects it.
    finish_flux_upload(u_, "22:13:00", 10, log_);
    EXPECT_FALSE(flux_upload_busy(u_));
    // Both outcomes are right: the upload may already be over when the end of the night asks, and
    // then there is nothing to wait for and no message.
    EXPECT_TRUE(log_.all == "" ||
                log_.all == "22:13:00 Waiting for the flux upload to end ... ok!\n")
        << log_.all;
    log_.all.clear();
    step(14); // the next archive: the old one is replaced
    wait_idle();
    EXPECT_EQ(log_.all, "");

    const fs::path received = dir_ / "store/20200812_CAM1.zip";
    ASSERT_TRUE(fs::exists(received)) << read_file(dir_ / "store/request.txt");
    EXPECT_EQ(read_file(dir_ / "store/request.txt"), "POST /upload/flux 1\n");
    // The archiver itself tests and unpacks what the server received.
    const std::string archiver = u_.archiver;
    // The directory follows -o without a blank, as 7-Zip requires.
    const std::string unpacked = "-o" + (dir_ / "unpacked").string();
    const char* test[] = {archiver.c_str(), "t", "-bso0", "-bsp0", received.c_str(), nullptr};
    EXPECT_EQ(run_program(test), 0);
    const char* unpack[] = {archiver.c_str(), "x",    "-y", "-bso0", "-bsp0", unpacked.c_str(),
                            received.c_str(), nullptr};
    ASSERT_EQ(run_program(unpack), 0);
    int files = 0;
    // The unpacked files are looked up by bare name in the night's folder, so the archive has to
    // hold them without directories and with unchanged content.
    for (const auto& e : fs::directory_iterator(dir_ / "unpacked")) {
        ++files;
        EXPECT_EQ(read_file(e.path()), read_file(dir_ / "night" / e.path().filename())) << e.path();
    }
    EXPECT_EQ(files, 3); // 20200812.VMO, PER.flx, SPO.flx
}

TEST_F(FluxUploadRun, FolderNamesReachBothProgramsAsTheyAre) {
    // curl would take ';' or ',' in a path for the start of a type or of a second file, and the
    // archiver '*' for a wildcard: decoys lie where such a reading would find them.
    make_night(root_ / "w;type=text,*");
    std::ofstream(root_ / "w") << "decoy for curl\n";
    fs::create_directories(root_ / "w;type=text,decoy/night");
    std::ofstream(root_ / "w;type=text,decoy/night/PER.flx") << "decoy for the archiver\n";
    const int port = start_server("ok");
    ASSERT_TRUE(start(port)) << warning_;
    step(12); // the archive
    wait_idle();
    step(13); // its upload
    finish_flux_upload(u_, "22:13:00", 10, log_);
    const fs::path received = dir_ / "store/20200812_CAM1.zip";
    ASSERT_TRUE(fs::exists(received)) << log_.all << read_file(dir_ / "store/request.txt");
    const std::string archiver = u_.archiver;
    const std::string unpacked = "-o" + (root_ / "unpacked").string();
    const char* unpack[] = {archiver.c_str(), "x",    "-y", "-bso0", "-bsp0", unpacked.c_str(),
                            received.c_str(), nullptr};
    ASSERT_EQ(run_program(unpack), 0);
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "unpacked"))
        if (e.is_regular_file()) names.push_back(fs::relative(e.path(), root_ / "unpacked"));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"20200812.VMO", "PER.flx", "SPO.flx"}));
    EXPECT_EQ(read_file(root_ / "unpacked/PER.flx"), read_file(dir_ / "night/PER.flx"));
}

// A server that is down or answers 500: the failure is logged with the program's exit status,
// the files stay as they are and the next steps go on.
TEST_F(FluxUploadRun, AFailedUploadIsLoggedAndTheFilesStay) {
    struct Case {
        const char* mode;
        // These are curl's exit statuses: 7 for a connection that could not be made, 22 for an
        // HTTP error under --fail.
        const char* failure;
    } cases[] = {{"down", "failed (exit status 7)!\n"}, {"fail", "failed (exit status 22)!\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        log_.all.clear();
        const bool down = std::string(c.mode) == "down";
        // In the down case no server is started at all; the port is one that refuses connections.
        ASSERT_TRUE(start(down ? closed_port() : start_server(c.mode))) << warning_;
        const std::string before = read_file(dir_ / "night/SPO.flx");
        // Minute 12 packs, minute 13 starts the upload that fails and minute 14 collects its
        // status. The message therefore carries the time 22:14:00 but names 22:13:00 as the start.
        step(12);
        wait_idle();
        step(13);
        wait_idle();
        step(14);
        EXPECT_EQ(log_.all,
                  std::string("22:14:00 WARNING: Flux upload started at 22:13:00 ") + c.failure);
        // Minute 14 has also started the next archive. Waiting for it keeps it from running on
        // into the next case, which uses the same u_ and directory.
        wait_idle();
        EXPECT_TRUE(fs::exists(zip()));
        EXPECT_EQ(read_file(dir_ / "night/SPO.flx"), before);
        EXPECT_FALSE(fs::exists(dir_ / "store/20200812_CAM1.zip"));
        stop_server();
    }
}

// A slow server: the archive due while the upload still runs is skipped (said once), the upload
// ends at its time limit and that is logged; then the rhythm goes on.
TEST_F(FluxUploadRun, AStillRunningUploadMakesTheNextStepsSkip) {
    // The server answers later than the 1 s limit given to start(), so curl gives up by itself.
    ASSERT_TRUE(start(start_server("slow", "3"), 1)) << warning_;
    step(12);
    wait_idle();
    // No wait between these steps: minutes 14 and 15 both meet the upload of minute 13 still
    // running. Minute 14 reports the skipped step and minute 15 adds nothing, so the log holds a
    // single line.
    step(13);
    step(14);
    step(15);
    EXPECT_EQ(log_.all, "22:14:00 WARNING: Flux upload step skipped: the upload started at "
                        "22:13:00 still runs!\n");
    wait_idle();
    step(16);
    // 28 is curl's exit status for a time limit that was reached.
    EXPECT_NE(log_.all.find("22:16:00 WARNING: Flux upload started at 22:13:00 failed (exit "
                            "status 28)!\n"),
              std::string::npos)
        << log_.all;
    // The same step that logged the failure has gone on to start the archive due at minute 16.
    EXPECT_EQ(u_.child_is_archive, true);
    wait_idle();
    EXPECT_TRUE(fs::exists(zip()));
}

// The end of the night waits for a running upload up to its limit: an upload that ends inside
// it has its result logged, one that takes longer is said to be still running and left alone.
// The fake upload program takes a known time and then fails, so that its result is a log line.
TEST_F(FluxUploadRun, TheEndOfTheNightWaitsForTheUploadUpToItsLimit) {
    const struct {
        int upload_s;
        int limit_s;
        bool ends;
    } cases[] = {{4, 20, true}, {30, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.upload_s);
        log_.all.clear();
        const fs::path program = dir_ / "slow-upload";
        std::ofstream(program) << "#!/bin/sh\nsleep " << c.upload_s << "\nexit 22\n";
        fs::permissions(program, fs::perms::owner_all);
        uploader_ = program.string();
        ASSERT_TRUE(start(closed_port())) << warning_;
        step(12);
        wait_idle();
        step(13);
        ASSERT_TRUE(flux_upload_busy(u_));
        const pid_t upload = u_.child;
        finish_flux_upload(u_, "22:14:00", c.limit_s, log_);
        const std::string failed =
            "22:14:00 WARNING: Flux upload started at 22:13:00 failed (exit status 22)!\n";
        if (c.ends) {
            EXPECT_EQ(log_.all, "22:14:00 Waiting for the flux upload to end ... ok!\n" + failed);
        } else {
            EXPECT_EQ(log_.all, "22:14:00 Waiting for the flux upload to end ... it still runs!\n");
            kill(upload, SIGKILL);
            waitpid(upload, nullptr, 0);
        }
    }
}

TEST_F(FluxUploadRun, BadStarts) {
    // Filled in by hand, since start() would write the configuration file whose absence is the
    // first case. Each later case repairs the previous fault, so the start gets one stage further
    // before it fails.
    working_ = dir_.string() + "/";
    base_ = (dir_ / "night").string() + "/";
    UploadStart s;
    s.working_directory = working_.c_str();
    s.base_directory = base_.c_str();
    s.camera = "CAM1";
    s.night = {12, 8, 2020};
    EXPECT_FALSE(start_flux_upload(u_, s, warning_, sizeof warning_, log_));
    EXPECT_STREQ(warning_, "WARNING: Can't open configuration file 'Zelvor.VMO'!");
    EXPECT_FALSE(u_.active);
    step(12); // an upload that is off does nothing
    EXPECT_EQ(u_.child, 0);

    // The port place holder can stay in the text, because none of these starts gets as far as an
    // upload.
    std::ofstream(dir_ / "zelvor.vmo") << zelvor_text;
    // A named string, because s keeps just a pointer to its characters.
    const std::string missing_folder = (dir_ / "gone").string() + "/";
    s.base_directory = missing_folder.c_str();
    EXPECT_FALSE(start_flux_upload(u_, s, warning_, sizeof warning_, log_));
    EXPECT_STREQ(warning_, "WARNING: Can't create VMO file '20200812.VMO'!");
    // The valid folder is put back so that the VMO file can be written and the missing upload
    // program becomes the cause of the failure.
    s.base_directory = base_.c_str();
    s.uploader = "no-such-upload-program";
    EXPECT_FALSE(start_flux_upload(u_, s, warning_, sizeof warning_, log_));
    EXPECT_STREQ(warning_,
                 "WARNING: Upload program 'no-such-upload-program' not found for the flux upload!");
}

TEST(UploadCommands, ArgumentVectorsHoldEveryWord) {
    ArgumentList up;
    ASSERT_TRUE(upload_command("curl", "/w/20200812_CAM.zip", "host:81", "a/b",
                               "  --retry 3  --retry-delay 1 -H X-Station:7 --ipv4 ", 50, up));
    const char* expected[] = {"curl",
                              "--silent",
                              "--show-error",
                              "--fail",
                              "--max-time",
                              "50",
                              "--output",
                              "/dev/null",
                              "-F",
                              "data=@\"/w/20200812_CAM.zip\"",
                              "http://host:81/a/b",
                              "--retry",
                              "3",
                              "--retry-delay",
                              "1",
                              "-H",
                              "X-Station:7",
                              "--ipv4"};
    ASSERT_EQ(up.count(), 18);
    for (int i = 0; i < up.count(); ++i) EXPECT_STREQ(up.word(i), expected[i]) << i;
    EXPECT_EQ(up.argv()[18], nullptr);

    const char* flux[] = {"/n/PER.flx", "/n/SPO.flx"};
    ArgumentList archive;
    ASSERT_TRUE(archive_command("7z", "/w/a.zip", "/n/20200812.VMO", flux, 2, archive));
    const char* words[] = {"7z",         "a",         "-tzip", "-y",       "-bso0",
                           "-bsp0",      "-spd",      "--",    "/w/a.zip", "/n/20200812.VMO",
                           "/n/PER.flx", "/n/SPO.flx"};
    ASSERT_EQ(archive.count(), 12);
    for (int i = 0; i < archive.count(); ++i) EXPECT_STREQ(archive.word(i), words[i]) << i;

    // Quotes and backslashes in a path are escaped inside curl's quotes.
    ASSERT_TRUE(upload_command("curl", "/w/a\"b\\c;d.zip", "h", "f", "", 50, up));
    EXPECT_STREQ(up.word(9), "data=@\"/w/a\\\"b\\\\c;d.zip\"");

    std::string many;
    for (int i = 0; i < 200; ++i) many += " -v";
    EXPECT_FALSE(upload_command("curl", "a.zip", "h", "f", many.c_str(), 50, up));
}

} // namespace
