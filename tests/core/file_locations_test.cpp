/*
 * Tests findFileLocations, which turns the program's path and an environment lookup into a
 * FileLocations of data folders, user files, and log and picture folders, and the data-file search
 * that setFileLocations puts in force. The environment is passed in through environmentOf, so no
 * test reads the process's own variables. A program at app/vexa gives the portable layout, and one
 * at usr/bin/vexa beside usr/share/vexa gives the installed one.
 */
#include "core/Assert.h"
#include "core/FileLocations.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <map>

// An environment of exactly these variables.
static EnvironmentLookup environmentOf(const std::map<std::string, std::string>& variables)
{
    // The lambda owns a copy of the map, so the c_str pointers it returns stay valid as long as
    // the lambda; a name that is not set gives nullptr.
    return [variables](const char* name) -> const char* {
        auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

// Puts the working directory's locations back, whatever a test set.
struct RestoredLocations {
    // Being a destructor, it runs even when an ASSERT leaves the test early, so later tests start
    // from default locations.
    ~RestoredLocations() { setFileLocations(FileLocations()); }
};

// A portable folder: everything beside the program, user files in the working
// directory as always, and from beside the program where the working directory has none.
TEST(FileLocations, PortableFolderKeepsTheWorkingDirectory)
{
    ScopedWorkingDirectory directory;
    // The app folder holds keys.ini and startup.ini, and the working directory only startup.ini,
    // so keys come from beside the program and startup from the working directory.
    runCommand("mkdir -p app/shaders && touch app/keys.ini app/startup.ini startup.ini");
    std::string root = directory.path();
    // HOME is set, yet none of the portable results fall under it.
    FileLocations locations = findFileLocations(root + "/app/vexa", environmentOf({ { "HOME", root + "/home" } }));
    EXPECT_FALSE(locations.installed);
    ASSERT_EQ(2u, locations.dataDirectories.size());
    EXPECT_EQ(root + "/app", locations.dataDirectories[0]);
    // share/vexa beside the program's parent folder is listed even though it does not exist here.
    EXPECT_EQ(root + "/share/vexa", locations.dataDirectories[1]);
    EXPECT_EQ(root + "/app/keys.ini", locations.keysFile);
    EXPECT_EQ("startup.ini", locations.startupFile);
    EXPECT_EQ("vexa.log", locations.logFile);
    EXPECT_EQ("error.log", locations.errorLogFile);
    EXPECT_EQ("", locations.logDirectory);
    EXPECT_EQ("captures", locations.screenshotDirectory);
    EXPECT_EQ("", locations.comparisonDirectory);
}

struct InstalledCase {
    const char* label;
    std::map<std::string, std::string> environment;  // values: "@" stands for the test's folder
    const char* userFiles;  // made before the look-up, in the test's folder
    const char* keysFile, *startupFile, *logDirectory, *screenshotDirectory;
};

// bin/vexa beside share/vexa: the XDG folders, their defaults under HOME,
// relative values ignored, the pictures folder from user-dirs.dirs.
TEST(FileLocations, InstalledProgramUsesTheXdgFolders)
{
    const InstalledCase cases[] = {
        { "all set", { { "HOME", "@/home" }, { "XDG_CONFIG_HOME", "@/config" }, { "XDG_STATE_HOME", "@/state" },
                       { "XDG_PICTURES_DIR", "@/pictures" } },
          "config/vexa/keys.ini",
          "@/config/vexa/keys.ini", "@/usr/share/vexa/startup.ini", "@/state/vexa", "@/pictures/Vexa" },
        { "defaults under HOME", { { "HOME", "@/home" } }, "home/.config/vexa/startup.ini",
          "@/usr/share/vexa/keys.ini", "@/home/.config/vexa/startup.ini", "@/home/.local/state/vexa", "@/home/Pictures/Vexa" },
        { "relative values are ignored", { { "HOME", "@/home" }, { "XDG_CONFIG_HOME", "config" }, { "XDG_STATE_HOME", "state" },
                                           { "XDG_PICTURES_DIR", "pictures" } },
          "config/vexa/keys.ini",
          "@/usr/share/vexa/keys.ini", "@/usr/share/vexa/startup.ini", "@/home/.local/state/vexa", "@/home/Pictures/Vexa" },
        { "user-dirs.dirs relative to HOME", { { "HOME", "@/home" }, { "XDG_CONFIG_HOME", "@/config" } },
          "config/user-dirs.dirs:XDG_PICTURES_DIR=\"$HOME/Bilder\"",
          "@/usr/share/vexa/keys.ini", "@/usr/share/vexa/startup.ini", "@/home/.local/state/vexa", "@/home/Bilder/Vexa" },
        { "user-dirs.dirs absolute, nothing expanded", { { "HOME", "@/home" }, { "XDG_CONFIG_HOME", "@/config" } },
          "config/user-dirs.dirs:# comment\n  XDG_PICTURES_DIR=\"/srv/$(touch x)/pics\"",
          "@/usr/share/vexa/keys.ini", "@/usr/share/vexa/startup.ini", "@/home/.local/state/vexa", "/srv/$(touch x)/pics/Vexa" },
        { "user-dirs.dirs with a relative value", { { "HOME", "@/home" }, { "XDG_CONFIG_HOME", "@/config" } },
          "config/user-dirs.dirs:XDG_PICTURES_DIR=\"Pictures\"",
          "@/usr/share/vexa/keys.ini", "@/usr/share/vexa/startup.ini", "@/home/.local/state/vexa", "@/home/Pictures/Vexa" },
    };
    for (const InstalledCase& c : cases) {
        ScopedWorkingDirectory directory;
        std::string root = directory.path();
        auto expand = [&root](const std::string& text) { return text[0] == '@' ? root + text.substr(1) : text; };
        // Both data files exist in the shared folder, so a case's expected user path differs from
        // it only where the case wrote that user file.
        runCommand("mkdir -p usr/bin usr/share/vexa/shaders && touch usr/share/vexa/keys.ini usr/share/vexa/startup.ini");
        std::string userFile = c.userFiles;
        std::string content;
        // An entry of the form "path:content" writes the content plus a line feed; without a
        // colon, the file is made empty.
        if (userFile.find(':') != std::string::npos) {
            content = userFile.substr(userFile.find(':') + 1) + "\n";
            userFile = userFile.substr(0, userFile.find(':'));
        }
        runCommand("mkdir -p \"$(dirname '" + userFile + "')\"");
        writeWholeFile(userFile, content);
        std::map<std::string, std::string> environment;
        for (const auto& variable : c.environment)
            environment[variable.first] = expand(variable.second);

        // The usr/bin and usr/share/vexa layout is what makes this an installed program.
        FileLocations locations = findFileLocations(root + "/usr/bin/vexa", environmentOf(environment));
        EXPECT_TRUE(locations.installed) << c.label;
        // Only the second data directory is compared; the first varies with the case.
        ASSERT_EQ(2u, locations.dataDirectories.size()) << c.label;
        EXPECT_EQ(root + "/usr/share/vexa", locations.dataDirectories[1]) << c.label;
        EXPECT_EQ(expand(c.keysFile), locations.keysFile) << c.label;
        EXPECT_EQ(expand(c.startupFile), locations.startupFile) << c.label;
        EXPECT_EQ(expand(c.logDirectory), locations.logDirectory) << c.label;
        // Both logs always sit inside the log directory, whatever the case.
        EXPECT_EQ(expand(c.logDirectory) + "/vexa.log", locations.logFile) << c.label;
        EXPECT_EQ(expand(c.logDirectory) + "/error.log", locations.errorLogFile) << c.label;
        EXPECT_EQ(expand(c.screenshotDirectory), locations.screenshotDirectory) << c.label;
        // For an installed program, comparisons go in the screenshot folder.
        EXPECT_EQ(locations.screenshotDirectory, locations.comparisonDirectory) << c.label;
        // The "$(touch x)" in a user-dirs.dirs value must only be copied, never run, so no file x
        // may appear.
        EXPECT_FALSE(fileExists("x")) << c.label;
    }
}

// Each data file is taken from the first folder that holds it; a missing one
// is reported with every place looked at, in the error log in force.
TEST(FileLocations, DataFilesSearchedInOrderAndReportedWhenMissing)
{
    ScopedWorkingDirectory directory;
    RestoredLocations restore;
    std::string root = directory.path();
    // a.glsl exists in both folders and b.glsl only in share/vexa, so a shows the earlier folder
    // winning and b shows the fall-through.
    runCommand("mkdir -p bin/shaders share/vexa/shaders logs && touch bin/shaders/a.glsl share/vexa/shaders/a.glsl "
               "share/vexa/shaders/b.glsl");
    FileLocations locations;
    locations.dataDirectories = { root + "/bin", root + "/share/vexa" };
    // The error log has an absolute path under logs/, away from the working directory.
    locations.errorLogFile = root + "/logs/error.log";
    setFileLocations(locations);

    EXPECT_EQ(root + "/bin/shaders/a.glsl", dataFilePath("shaders/a.glsl"));
    EXPECT_EQ(root + "/share/vexa/shaders/b.glsl", dataFilePath("shaders/b.glsl"));
    // findDataFile returns an empty string for a missing file, while dataFilePath fails an
    // assertion for it.
    EXPECT_EQ("", findDataFile("font.ttf"));
    EXPECT_THROW(dataFilePath("font.ttf"), RTAssertException);
    std::string report = readWholeFile(root + "/logs/error.log");
    // The report lists each candidate path on its own line, indented two spaces, in search order.
    EXPECT_NE(std::string::npos, report.find("# Message: Data file \"font.ttf\" not found. Looked for it at:\n  " + root +
                                             "/bin/font.ttf\n  " + root + "/share/vexa/font.ttf\n"))
        << report;
    // No error.log in the working directory shows the report went only to the configured file.
    EXPECT_FALSE(fileExists("error.log"));
}
