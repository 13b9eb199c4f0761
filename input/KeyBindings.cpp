#include "input/KeyBindings.h"

#include "core/Assert.h"
#include "core/EndRequest.h"
#include "core/FileLocations.h"
#include "input/ActionHandlers.h"
#include "input/KeyNames.h"

#include <GLFW/glfw3.h>
#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <vector>

// One line of a text file without its line end. A carriage return counts as
// part of the line end only when a line feed follows it.
static bool readLine(std::istream& file, std::string& line)
{
    if (!std::getline(file, line))
        return false;
    if (!file.eof() && !line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// Cuts a line at its comment and splits the rest at every run of separators.
// A run at either end gives an empty field there. False when nothing is left
// before the comment.
static bool prepareLine(const std::string& line, std::string& cutLine, std::vector<std::string>& fields)
{
    cutLine = line.substr(0, line.find('#'));
    if (cutLine.empty())
        return false;
    boost::split(fields, cutLine, boost::is_any_of(" =\t\n"), boost::token_compress_on);
    return true;
}

// Without the file there is nothing to bind or run; a file that is there but
// cannot be read (a directory, no permission) is reported and read as empty.
static void openSettingsFile(const char* name, std::ifstream& file)
{
    struct stat status;
    if (stat(name, &status) != 0) {
        if (errno != ENOENT)
            writeWarning(std::string("Could not read ") + name + ": " + std::strerror(errno));
        return;
    }
    if (S_ISDIR(status.st_mode)) {
        writeWarning(std::string("Could not read ") + name + ": it is a directory");
        return;
    }
    file.open(name, std::ios::binary);
    if (!file.is_open())
        writeWarning(std::string("Could not read ") + name + ": " + std::strerror(errno));
}

KeyBindings::KeyBindings(ActionHandlers& handlers)
    : handlers(handlers)
{
    std::string line;
    std::ifstream keysFile;
    openSettingsFile(fileLocations().keysFile.c_str(), keysFile);
    while (readLine(keysFile, line))
        parseKeyBinding(line);
    // An exit among the start-up commands ends the run before the loop; the
    // commands after it would only be undone by the teardown.
    std::ifstream startupFile;
    openSettingsFile(fileLocations().startupFile.c_str(), startupFile);
    while (!endRequested() && readLine(startupFile, line))
        parseStartupCommand(line);
}

void KeyBindings::parseKeyBinding(const std::string& line)
{
    std::string cutLine;
    std::vector<std::string> fields;
    if (!prepareLine(line, cutLine, fields))
        return;
    if (fields.size() != 2) {
        writeWarning("Malformed keybinding: " + cutLine);
        return;
    }
    int code = keyCodeFromName(fields[1]);
    if (code == UNKNOWN_KEY_NAME) {
        writeWarning("Unknown key: " + fields[1] + " (keybinding skipped: " + cutLine + ")");
        return;
    }
    if (bindings.find(code) == bindings.end())
        bindingOrder.push_back(code);
    bindings[code] = fields[0];
    keyNames[code] = fields[1];
}

void KeyBindings::parseStartupCommand(const std::string& line)
{
    std::string cutLine;
    std::vector<std::string> fields;
    if (!prepareLine(line, cutLine, fields))
        return;
    if (fields.size() != 1) {
        writeWarning("Malformed startup command: " + cutLine);
        return;
    }
    performAction(fields[0]);
}

const std::string* KeyBindings::actionForKey(int keyCode) const
{
    auto binding = bindings.find(keyCode);
    return binding == bindings.end() ? nullptr : &binding->second;
}

// Modifiers are pressed on their way to other keys, not to ask for anything.
static bool isModifierKey(int key)
{
    return key >= GLFW_KEY_LEFT_SHIFT && key <= GLFW_KEY_RIGHT_SUPER;
}

void KeyBindings::onKey(int key, int action)
{
    if (action != GLFW_RELEASE)
        return;
    if (const std::string* boundAction = actionForKey(key)) {
        lastUnboundKey = 0;
        performAction(std::string(*boundAction));
        return;
    }
    // The same unbound key twice in a row, soon after: the user looks for a key.
    if (isModifierKey(key))
        return;
    if (key == lastUnboundKey && sinceUnboundKey.elapsedMicroseconds() <= UNBOUND_REPEAT_US) {
        lastUnboundKey = 0;
        handlers.showKeyListBriefly();
        return;
    }
    lastUnboundKey = key;
    sinceUnboundKey = Timer();
}

std::vector<std::vector<std::string>> KeyBindings::keyList() const
{
    std::vector<std::vector<std::string>> rows;
    for (int code : bindingOrder) {
        std::string name = keyNames.at(code);
        // The file's GLFW 2 names, without their common prefix.
        if (name.compare(0, 9, "GLFW_KEY_") == 0)
            name = name.substr(9);
        const std::string& action = bindings.at(code);
        rows.push_back({ name, action, handlers.currentValue(action) });
    }
    return rows;
}

bool KeyBindings::isCall(const std::string& action, const std::string& name)
{
    return action.compare(0, action.find('('), name) == 0;
}

std::string KeyBindings::argument(const std::string& action, unsigned index)
{
    // The working text is action from start on: what is not yet consumed.
    size_t start = 0;
    size_t lpos = action.npos;
    for (unsigned i = 0; i <= index; ++i) {
        lpos = action.find_first_of("(,", start);
        RT_ASSERT(lpos != action.npos, "Invalid keybinding/autostart function call: " << action.substr(start)
                                           << " (argument " << index + 1 << " of " << action << ")");
        start = lpos + 1;
    }
    size_t rpos = action.find_first_of("),", start);
    RT_ASSERT(rpos != action.npos && rpos-lpos-1 > 0, "Invalid keybinding/autostart function call: " << action.substr(start)
                                                      << " (argument " << index + 1 << " of " << action << ")");
    return action.substr(start, rpos - start);
}

float KeyBindings::floatArgument(const std::string& action, unsigned index)
{
    double value = std::atof(argument(action, index).c_str());
    // Beyond the float range the narrowing itself would be undefined.
    if (std::fabs(value) > FLT_MAX)
        return value > 0 ? HUGE_VALF : -HUGE_VALF;
    return (float)value;
}

int KeyBindings::intArgument(const std::string& action, unsigned index)
{
    // atoi leaves numbers beyond the int range undefined; they are held at its ends.
    long value = std::strtol(argument(action, index).c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return (int)value;
}

// Argument readers for a call about to run. An invalid call has had its
// report written by argument(); it is then not run and Vexa goes on.
static bool readInt(const std::string& action, unsigned index, int& value)
{
    try {
        value = KeyBindings::intArgument(action, index);
        return true;
    } catch (const RTAssertException&) {
        return false;
    }
}

static bool readFloat(const std::string& action, unsigned index, float& value)
{
    try {
        value = KeyBindings::floatArgument(action, index);
        return true;
    } catch (const RTAssertException&) {
        return false;
    }
}

namespace {

// What an action takes: nothing (the text must equal the name) or a call's
// arguments (the text is name(...), read with intArgument / floatArgument).
enum class ArgumentKind { NONE, INT, FLOAT, TWO_FLOATS };

struct Arguments {
    int number = 0;
    float first = 0.0f, second = 0.0f;
};

struct ActionEntry {
    const char* name;
    ArgumentKind kind;
    void (*run)(ActionHandlers& h, const Arguments& a);
};

// The actions in the order they are tried; the first that matches runs.
const ActionEntry actionTable[] = {
    { "exit", ArgumentKind::NONE, [](ActionHandlers& h, const Arguments&) { h.exit(); } },
    { "toggleFullscreen", ArgumentKind::NONE, [](ActionHandlers& h, const Arguments&) { h.toggleFullscreen(); } },
    { "toggleVSync", ArgumentKind::NONE, [](ActionHandlers& h, const Arguments&) { h.toggleVSync(); } },
    { "toggleRGBRange", ArgumentKind::NONE, [](ActionHandlers& h, const Arguments&) { h.toggleRGBRange(); } },
    { "captureScreenshot", ArgumentKind::NONE, [](ActionHandlers& h, const Arguments&) { h.captureScreenshot(); } },
    { "setDisplayHz", ArgumentKind::NONE, [](ActionHandlers& h, const Arguments&) { h.setDisplayHz(); } },
    { "resizeTo", ArgumentKind::INT, [](ActionHandlers& h, const Arguments& a) { h.resizeTo(a.number); } },
    { "switchAspect", ArgumentKind::NONE, [](ActionHandlers& h, const Arguments&) { h.switchAspect(); } },
    { "toggleLocalContrast", ArgumentKind::NONE, [](ActionHandlers& h, const Arguments&) { h.toggleLocalContrast(); } },
    { "adjustLocalContrast", ArgumentKind::FLOAT, [](ActionHandlers& h, const Arguments& a) { h.adjustLocalContrast(a.first); } },
    { "toggleGammaCorrection", ArgumentKind::NONE, [](ActionHandlers& h, const Arguments&) { h.toggleGammaCorrection(); } },
    { "adjustGamma", ArgumentKind::FLOAT, [](ActionHandlers& h, const Arguments& a) { h.adjustGamma(a.first); } },
    { "changeScaling", ArgumentKind::NONE, [](ActionHandlers& h, const Arguments&) { h.changeScaling(); } },
    { "setScaling", ArgumentKind::INT, [](ActionHandlers& h, const Arguments& a) { h.setScaling(a.number); } },
    { "changeAA", ArgumentKind::NONE, [](ActionHandlers& h, const Arguments&) { h.changeAA(); } },
    { "setAA", ArgumentKind::INT, [](ActionHandlers& h, const Arguments& a) { h.setAA(a.number); } },
    { "adjustPredicate", ArgumentKind::TWO_FLOATS, [](ActionHandlers& h, const Arguments& a) { h.adjustPredicate(a.first, a.second); } },
    { "toggleOneToNScaling", ArgumentKind::FLOAT, [](ActionHandlers& h, const Arguments& a) { h.toggleOneToNScaling(a.first); } },
    { "toggleSound", ArgumentKind::NONE, [](ActionHandlers& h, const Arguments&) { h.toggleSound(); } },
    { "toggleExpandStereo", ArgumentKind::NONE, [](ActionHandlers& h, const Arguments&) { h.toggleExpandStereo(); } },
    { "toggleDTSDecoding", ArgumentKind::NONE, [](ActionHandlers& h, const Arguments&) { h.toggleDTSDecoding(); } },
    { "toggleDDDecoding", ArgumentKind::NONE, [](ActionHandlers& h, const Arguments&) { h.toggleDDDecoding(); } },
    { "adjustVolume", ArgumentKind::FLOAT, [](ActionHandlers& h, const Arguments& a) { h.adjustVolume(a.first); } },
    { "boostAudioLevels", ArgumentKind::INT, [](ActionHandlers& h, const Arguments& a) { h.boostAudioLevels(a.number); } },
    { "testAA", ArgumentKind::NONE, [](ActionHandlers& h, const Arguments&) { h.testAA(); } },
    { "toggleStatistics", ArgumentKind::NONE, [](ActionHandlers& h, const Arguments&) { h.toggleStatistics(); } },
    { "toggleKeyList", ArgumentKind::NONE, [](ActionHandlers& h, const Arguments&) { h.toggleKeyList(); } },
};

bool readArguments(const std::string& action, ArgumentKind kind, Arguments& arguments)
{
    switch (kind) {
    case ArgumentKind::NONE:
        return true;
    case ArgumentKind::INT:
        return readInt(action, 0, arguments.number);
    case ArgumentKind::FLOAT:
        return readFloat(action, 0, arguments.first);
    case ArgumentKind::TWO_FLOATS:
        return readFloat(action, 0, arguments.first) && readFloat(action, 1, arguments.second);
    }
    return false;
}

}  // namespace

void KeyBindings::performAction(const std::string& action)
{
    for (const ActionEntry& entry : actionTable) {
        bool matches = entry.kind == ArgumentKind::NONE ? action == entry.name : isCall(action, entry.name);
        if (!matches)
            continue;
        Arguments arguments;
        // An invalid call has had its report written; it does not run.
        if (readArguments(action, entry.kind, arguments))
            entry.run(handlers, arguments);
        return;
    }
    writeWarning("Unknown action: " + action);
}
