// The program as a user installs it: `cmake --install` into a prefix and the
// .deb from cpack, each run from another working directory.
#include "support/PngFiles.h"
#include "support/PrivateXServer.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

static void sleepMilliseconds(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Without a newline, find returns npos and substr keeps the whole text, so an empty or one-line
// output comes back unchanged.
static std::string firstLine(std::string text)
{
    return text.substr(0, text.find('\n'));
}

// Starts a command in the background from directory; its pid goes to
// root/pid and, once it ends, its exit status to root/status. Returns the pid.
static std::string startInBackground(const std::string& root, const std::string& directory, const std::string& command)
{
    // The inner subshell starts the command in directory in the background, writes its pid, waits
    // for it and writes its exit status. The outer & and the redirection let runCommand return at
    // once without waiting for the program or holding its output. Paths are wrapped in single
    // quotes, so they must contain none.
    runCommand("(cd '" + directory + "' && " + command + " & echo $! > '" + root + "/pid'; wait $!; echo $? > '" + root +
               "/status') >/dev/null 2>&1 &");
    // Polls 100 times at 50 ms, about five seconds, for a non-empty pid file. If none appears, the
    // empty first line is returned and the caller's assertion fails.
    for (int i = 0; i < 100 && readWholeFile(root + "/pid").empty(); ++i)
        sleepMilliseconds(50);
    return firstLine(readWholeFile(root + "/pid"));
}

static std::string windowOf(const std::string& pid)
{
    std::string window;
    // --sync makes xdotool wait until a window of that pid titled "Vexa version…" exists, and
    // timeout 20 caps that wait. head keeps only the first id when several windows match.
    runCommand("timeout 20 xdotool search --sync --all --pid " + pid + " --name '^Vexa version' 2>/dev/null | head -n1", &window);
    return firstLine(window);
}

static bool waitForFile(const std::string& path, int seconds)
{
    // Ten tries a second. The last fileExists reports the state after the final sleep, so a file
    // that appears during it still counts.
    for (int i = 0; i < seconds * 10 && !fileExists(path); ++i)
        sleepMilliseconds(100);
    return fileExists(path);
}

// The one file in a folder matching a pattern, or empty.
static std::string onlyFile(const std::string& pattern)
{
    std::string found;
    runCommand("ls -1 " + pattern + " 2>/dev/null", &found);
    // One match ends in its only newline, so find equals size()-1. With no match the listing is
    // empty, both sides equal npos, and firstLine of "" still returns empty. With two files the
    // first newline comes earlier, so empty is returned.
    return found.find('\n') == found.size() - 1 ? firstLine(found) : std::string();
}

// The environment of a user whose XDG folders are all under root.
static std::string xdgEnvironment(const std::string& root)
{
    // Every per-user path the program may use is pinned under root, and SDL_AUDIODRIVER=dummy
    // means no sound device is needed.
    return "env HOME='" + root + "/home' XDG_CONFIG_HOME='" + root + "/config' XDG_STATE_HOME='" +
           root + "/state' XDG_PICTURES_DIR='" + root + "/pictures' SDL_AUDIODRIVER=dummy";
}

TEST(Install, InstalledProgramReadsUserKeysAndWritesToXdgFolders)
{
    // The X server gives both the program and xdotool a display; without it no window can be
    // found.
    PrivateXServer xServer;
    ASSERT_TRUE(xServer.started());
    ScopedWorkingDirectory directory;
    std::string root = directory.path();
    std::string prefix = root + "/prefix";
    std::string output;
    // output collects the installer's combined output so a failure prints it.
    ASSERT_EQ(0, runCommand("'" VEXA_CMAKE "' --install '" VEXA_BUILD_DIR "' --prefix '" + prefix + "' 2>&1", &output))
        << output;
    for (const char* file : { "bin/vexa", "share/vexa/shaders/uyvy_to_rgb_smooth.glsl", "share/vexa/shaders/smaa_blend_pass.glsl",
                              "share/vexa/textures/smaa_area.raw", "share/vexa/textures/smaa_search.raw",
                              "share/vexa/font.ttf", "share/vexa/keys.ini", "share/vexa/startup.ini",
                              "share/applications/vexa.desktop", "share/icons/hicolor/scalable/apps/vexa.svg",
                              "share/man/man1/vexa.1.gz" })
        EXPECT_TRUE(fileExists(prefix + "/" + file)) << file;
    EXPECT_EQ(0, runCommand("desktop-file-validate '" + prefix + "/share/applications/vexa.desktop' 2>&1", &output)) << output;
    // The compressed man page must mention XDG_CONFIG_HOME. grep -q reports only through its exit
    // status.
    EXPECT_EQ(0, runCommand("gzip -dc '" + prefix + "/share/man/man1/vexa.1.gz' | grep -q 'XDG_CONFIG_HOME'"));

    // The user's own keys: P for a screenshot, Q to end (the defaults bind neither).
    runCommand("mkdir -p config/vexa home");
    // The path is relative to the scratch working directory, which is root, so this is the
    // keys.ini under XDG_CONFIG_HOME.
    writeWholeFile("config/vexa/keys.ini", "captureScreenshot=P\nexit=Q\n");
    std::string vexa = xdgEnvironment(root) + " '" + prefix + "/bin/vexa'";

    std::string help;
    // Running from / shows that the printed paths do not depend on the working directory. Each
    // path is matched with its newline so that a longer path does not pass. Start-up commands come
    // from the prefix because the user has no startup.ini.
    EXPECT_EQ(0, runCommand("cd / && " + vexa + " --help", &help));
    EXPECT_NE(std::string::npos, help.find("Data files: " + prefix + "/share/vexa\n")) << help;
    EXPECT_NE(std::string::npos, help.find("Key bindings: " + root + "/config/vexa/keys.ini\n")) << help;
    EXPECT_NE(std::string::npos, help.find("Start-up commands: " + prefix + "/share/vexa/startup.ini\n")) << help;
    EXPECT_NE(std::string::npos, help.find("Log: " + root + "/state/vexa/vexa.log\n")) << help;
    EXPECT_NE(std::string::npos, help.find("Screenshots: " + root + "/pictures/Vexa\n")) << help;

    std::string pid = startInBackground(root, "/", vexa);
    ASSERT_FALSE(pid.empty());
    std::string window = windowOf(pid);
    ASSERT_FALSE(window.empty()) << "the window did not open; log:\n" << readWholeFile(root + "/state/vexa/vexa.log")
                                 << readWholeFile(root + "/state/vexa/error.log");
    // Frames shown first (a screenshot before the first frame is refused); a
    // loaded machine may take a while for it.
    sleepMilliseconds(2500);
    // P is bound to captureScreenshot by the user's keys.ini, which the defaults do not bind.
    runCommand("xdotool windowfocus --sync " + window + " key p");
    std::string screenshot;
    // Up to ten seconds for exactly one PNG to appear in the XDG pictures folder.
    for (int i = 0; i < 100 && screenshot.empty(); ++i) {
        sleepMilliseconds(100);
        screenshot = onlyFile("'" + root + "/pictures/Vexa/'*.png");
    }
    EXPECT_FALSE(screenshot.empty()) << "no screenshot in the XDG pictures folder";
    runCommand("xdotool windowfocus --sync " + window + " key q");
    // Q is bound to exit, so the background shell writes a status file once the program ends.
    ASSERT_TRUE(waitForFile(root + "/status", 10)) << "Vexa did not end on Q";
    // The status file is created by the redirection before echo writes into it, so the test waits
    // briefly before reading "0\n".
    sleepMilliseconds(100);
    EXPECT_EQ("0\n", readWholeFile(root + "/status"));

    int width = 0, height = 0;
    EXPECT_FALSE(readPNG(screenshot, &width, &height).empty());
    EXPECT_EQ(1280, width);
    std::string log = readWholeFile(root + "/state/vexa/vexa.log");
    EXPECT_NE(std::string::npos, log.find("Key bindings: " + root + "/config/vexa/keys.ini\n")) << log;
    EXPECT_NE(std::string::npos, log.find("OpenGL shutdown finished...\n")) << log;
    // No error log, and nothing written into /, the working directory the program ran from.
    EXPECT_FALSE(fileExists(root + "/state/vexa/error.log"));
    EXPECT_FALSE(fileExists("/vexa.log"));
    EXPECT_FALSE(fileExists("/captures"));
}

TEST(Install, DebPackageDeclaresItsDependenciesAndRunsFromAScratchRoot)
{
    PrivateXServer xServer;
    ASSERT_TRUE(xServer.started());
    ScopedWorkingDirectory directory;
    std::string root = directory.path();
    std::string output;
    // cpack builds the .deb from the configured build into root/package, so onlyFile can find the
    // single package there.
    ASSERT_EQ(0, runCommand("'" VEXA_CPACK "' --config '" VEXA_BUILD_DIR "/CPackConfig.cmake' -G DEB -B '" + root +
                            "/package' 2>&1", &output))
        << output;
    std::string deb = onlyFile("'" + root + "/package/'*.deb");
    ASSERT_FALSE(deb.empty()) << output;

    std::string fields;
    // dpkg-deb -f prints just these control fields. The dependency checks are substring matches,
    // so a versioned or suffixed package name also passes.
    ASSERT_EQ(0, runCommand("dpkg-deb -f '" + deb + "' Package Version Depends", &fields));
    EXPECT_NE(std::string::npos, fields.find("Package: vexa\n")) << fields;
    EXPECT_NE(std::string::npos, fields.find("Version: 5.1734\n")) << fields;
    for (const char* package : { "libglfw3", "libglew", "libdevil", "libsdl2", "libdca0", "liba52", "libc6", "libgl1-mesa-dri" })
        EXPECT_NE(std::string::npos, fields.find(package)) << package << " missing from\n" << fields;

    // dpkg -x unpacks the package without installing it. elsewhere becomes the working directory
    // and home the HOME.
    ASSERT_EQ(0, runCommand("dpkg -x '" + deb + "' scratch && mkdir elsewhere home"));
    EXPECT_TRUE(fileExists("scratch/usr/share/vexa/shaders/fxaa_pass.glsl"));
    EXPECT_TRUE(fileExists("scratch/usr/share/man/man1/vexa.1.gz"));
    // env -u removes the XDG variables, so the program must fall back to paths under HOME. The log
    // is checked under home/.local/state.
    std::string pid = startInBackground(root, root + "/elsewhere",
                                        "env -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u XDG_PICTURES_DIR HOME='" + root +
                                            "/home' SDL_AUDIODRIVER=dummy '" + root + "/scratch/usr/bin/vexa'");
    ASSERT_FALSE(pid.empty());
    std::string window = windowOf(pid);
    ASSERT_FALSE(window.empty()) << "the window did not open; log:\n" << readWholeFile(root + "/home/.local/state/vexa/vexa.log");
    sleepMilliseconds(1500);  // frames shown
    // ImageMagick's import captures the window while the program is still running.
    runCommand("import -window " + window + " shot.png");
    // The program is killed rather than asked to quit, so only the presence of the status file is
    // checked, not its value.
    runCommand("kill " + pid);
    EXPECT_TRUE(waitForFile(root + "/status", 10));

    // The test pattern's colour bars in the upper part of the window.
    int width = 0, height = 0;
    std::vector<unsigned char> pixels = readPNG("shot.png", &width, &height);
    ASSERT_FALSE(pixels.empty());
    std::set<int> colours;
    // The test samples a quarter of the way down the image, every eighth pixel. Pixels are three
    // bytes each, so a row spans width*3 bytes.
    int row = height / 4;
    for (int x = 0; x < width; x += 8) {
        const unsigned char* p = &pixels[((size_t)row * width + x) * 3];
        // Each channel is cut to 3 bits and the three are packed into 0..511. For example, (255,
        // 0, 128) becomes 7*64 + 0*8 + 4 = 452. Six or more distinct values mean several
        // differently coloured bars.
        colours.insert((p[0] / 32) * 64 + (p[1] / 32) * 8 + p[2] / 32);
    }
    EXPECT_GE(colours.size(), 6u) << "no picture in the window";
    EXPECT_TRUE(fileExists(root + "/home/.local/state/vexa/vexa.log"));
    // The log must not land in the working directory the program ran from.
    EXPECT_FALSE(fileExists("elsewhere/vexa.log"));
}
