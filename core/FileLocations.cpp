/*
 * Decides where data, user files, logs and pictures live, and holds that choice in one
 * function-local static. findFileLocations inspects the disk and the environment to choose between
 * portable and installed paths. setFileLocations stores the result and points the error log there.
 * The data-file lookups search the stored data directories in order, and report every place tried
 * when nothing is found.
 */
#include "core/FileLocations.h"

#include "core/Assert.h"

#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

namespace fs = std::filesystem;

static FileLocations& currentLocations()
{
    // A function-local static, so it exists with its bare-name defaults before anything sets it.
    static FileLocations locations;
    return locations;
}

const FileLocations& fileLocations()
{
    return currentLocations();
}

void setFileLocations(const FileLocations& locations)
{
    currentLocations() = locations;
    setErrorLogFile(locations.errorLogFile);
}

std::string pathIn(const std::string& directory, const std::string& name)
{
    if (directory.empty())
        return name;
    // A slash is added only when missing, e.g. "/usr/share" or "/usr/share/" with "font.ttf" both
    // give "/usr/share/font.ttf".
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

static bool isFile(const std::string& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

static bool isDirectory(const std::string& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

std::string findDataFile(const std::string& name)
{
    const std::vector<std::string>& directories = fileLocations().dataDirectories;
    // Without data directories the bare name is returned unchecked, to be opened from the working
    // directory.
    if (directories.empty())
        return name;
    for (const std::string& directory : directories) {
        std::string path = pathIn(directory, name);
        if (isFile(path))
            return path;
    }
    // Empty means no directory holds the file; dataFilePath turns that into the report.
    return std::string();
}

std::string dataFilePlaces(const std::string& name)
{
    const std::vector<std::string>& directories = fileLocations().dataDirectories;
    if (directories.empty())
        return "  " + name + "\n";
    std::string places;
    for (const std::string& directory : directories)
        places += "  " + pathIn(directory, name) + "\n";
    return places;
}

std::string dataFilePath(const std::string& name)
{
    std::string path = findDataFile(name);
    RT_ASSERT(!path.empty(), "Data file \"" << name << "\" not found. Looked for it at:\n" << dataFilePlaces(name)
              << "Reinstall Vexa, or keep the folders shaders/ and textures/ and font.ttf beside the program.");
    return path;
}

// An absolute path from the environment; relative ones count as unset.
static std::string absoluteVariable(const EnvironmentLookup& environment, const char* name)
{
    const char* value = environment(name);
    // Unset, empty and relative values all read as unset, so callers fall back to their defaults.
    if (!value || value[0] != '/')
        return std::string();
    return value;
}

static std::string homeDirectory(const EnvironmentLookup& environment)
{
    std::string home = absoluteVariable(environment, "HOME");
    if (!home.empty())
        return home;
    // Without an absolute HOME, the user database is asked; its entry must fit a 16384-byte
    // buffer, and any failure or a relative home gives the root directory.
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
        && found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/";
}

// XDG_PICTURES_DIR as xdg-user-dirs keeps it in user-dirs.dirs:
// XDG_PICTURES_DIR="$HOME/Pictures" or an absolute path. The value is only
// read as a path: nothing in it is expanded but a leading $HOME.
static std::string picturesFromUserDirs(const std::string& configHome, const std::string& home)
{
    std::ifstream file(pathIn(configHome, "user-dirs.dirs"));
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=\"";
    while (std::getline(file, line)) {
        // Leading blanks are skipped; lines for other keys, or without a closing quote, are passed
        // over.
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
            continue;
        size_t valueStart = start + key.size();
        size_t valueEnd = line.find('"', valueStart);
        if (valueEnd == std::string::npos)
            continue;
        std::string value = line.substr(valueStart, valueEnd - valueStart);
        // Only a bare $HOME or a $HOME/ prefix is replaced, e.g. "$HOME/Pictures" becomes home
        // plus /Pictures; any other value must be absolute, and the first usable line wins.
        if (value == "$HOME")
            return home;
        if (value.compare(0, 6, "$HOME/") == 0)
            return pathIn(home, value.substr(6));
        if (!value.empty() && value[0] == '/')
            return value;
    }
    return std::string();
}

// The user's file in the configuration folder, else the installed default.
static std::string userOrDefault(const std::string& userPath, const std::string& defaultPath)
{
    return isFile(userPath) ? userPath : defaultPath;
}

FileLocations findFileLocations(const std::string& executablePath, const EnvironmentLookup& environment)
{
    // A bare program name has an empty parent, which becomes the working directory.
    std::string programDirectory = fs::path(executablePath).parent_path().lexically_normal().string();
    if (programDirectory.empty())
        programDirectory = ".";
    // Normalized lexically without touching the disk, so a program in /opt/app/bin gives a folder
    // under /opt/app/share; a trailing slash is dropped, but a lone / is kept.
    std::string shareDirectory = (fs::path(programDirectory) / ".." / "share" / "vexa").lexically_normal().string();
    if (shareDirectory.size() > 1 && shareDirectory.back() == '/')
        shareDirectory.pop_back();

    FileLocations locations;
    // Both directories are searched in either case, the program's own folder first.
    locations.dataDirectories = { programDirectory, shareDirectory };

    // Portable: the data beside the program, or nowhere installed either (the
    // data lookup then reports every place it tried).
    if (isDirectory(pathIn(programDirectory, "shaders")) || !isDirectory(shareDirectory)) {
        // Portable case: the bare names are relative to the working directory, a file missing
        // there falls back to the one beside the program, and logs and screenshots keep their
        // defaults.
        locations.keysFile = userOrDefault("keys.ini", pathIn(programDirectory, "keys.ini"));
        locations.startupFile = userOrDefault("startup.ini", pathIn(programDirectory, "startup.ini"));
        return locations;
    }

    locations.installed = true;
    std::string home = homeDirectory(environment);

    // Each XDG variable falls back to its base-directory default under home when it is unset or
    // relative.
    std::string configHome = absoluteVariable(environment, "XDG_CONFIG_HOME");
    if (configHome.empty())
        configHome = pathIn(home, ".config");
    std::string configDirectory = pathIn(configHome, "vexa");
    locations.keysFile = userOrDefault(pathIn(configDirectory, "keys.ini"), pathIn(shareDirectory, "keys.ini"));
    locations.startupFile = userOrDefault(pathIn(configDirectory, "startup.ini"), pathIn(shareDirectory, "startup.ini"));

    std::string stateHome = absoluteVariable(environment, "XDG_STATE_HOME");
    if (stateHome.empty())
        stateHome = pathIn(home, ".local/state");
    locations.logDirectory = pathIn(stateHome, "vexa");
    locations.logFile = pathIn(locations.logDirectory, "vexa.log");
    locations.errorLogFile = pathIn(locations.logDirectory, "error.log");

    // Pictures come from the environment first, then from user-dirs.dirs, then from Pictures under
    // home.
    std::string pictures = absoluteVariable(environment, "XDG_PICTURES_DIR");
    if (pictures.empty())
        pictures = picturesFromUserDirs(configHome, home);
    if (pictures.empty())
        pictures = pathIn(home, "Pictures");
    locations.screenshotDirectory = pathIn(pictures, "Vexa");
    locations.comparisonDirectory = locations.screenshotDirectory;
    return locations;
}

std::string executablePath(const char* argv0)
{
    std::error_code error;
    // /proc/self/exe gives the resolved path even when the program was started through PATH or a
    // link. Otherwise argv0 is made absolute against the working directory, or a fixed name is
    // used when argv0 is null.
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error && !self.empty())
        return self.string();
    return fs::absolute(argv0 ? argv0 : "vexa", error).string();
}

// Shown as an absolute path, so a reader knows which working directory was meant.
static std::string shown(const std::string& path)
{
    std::error_code error;
    // An empty path stands for the working directory; if absolute() fails, the path is shown as
    // given.
    fs::path absolute = fs::absolute(path.empty() ? "." : path, error);
    return error ? path : absolute.lexically_normal().string();
}

std::string describeFileLocations(const FileLocations& locations)
{
    std::string data;
    for (const std::string& directory : locations.dataDirectories) {
        // The data folder shown is the first listed directory that holds a shaders folder, in the
        // same order the data lookups search.
        if (isDirectory(pathIn(directory, "shaders"))) {
            data = directory;
            break;
        }
    }
    std::string text;
    text += "Data files: " + (data.empty() ? std::string("not found") : shown(data)) + "\n";
    text += "Key bindings: " + shown(locations.keysFile) + "\n";
    text += "Start-up commands: " + shown(locations.startupFile) + "\n";
    text += "Log: " + shown(locations.logFile) + "\n";
    text += "Error log: " + shown(locations.errorLogFile) + "\n";
    text += "Screenshots: " + shown(locations.screenshotDirectory) + "\n";
    return text;
}
