#pragma once

#include "core/Timer.h"

#include <map>
#include <string>
#include <vector>

class ActionHandlers;

// The key bindings of keys.ini, the start-up commands of startup.ini and the
// dispatcher that runs an action text.
//
// An action text is a bare action name (toggleVSync) or a call with arguments
// separated by commas (adjustPredicate(0.05,-0.05)). Both files are read from
// where fileLocations() says when the object is made. Main thread only.
class KeyBindings {
public:
    // Reads keys.ini completely, then startup.ini, running each start-up
    // command before the next line is read. A missing file counts as empty.
    explicit KeyBindings(ActionHandlers& handlers);

    void parseKeyBinding(const std::string& line);
    void parseStartupCommand(const std::string& line);

    // The action bound to a key, or null when the key is unbound.
    const std::string* actionForKey(int keyCode) const;
    const std::map<int, std::string>& allBindings() const { return bindings; }

    // For the window's key callback: a bound action runs once per press, when
    // the key comes up; presses and repeats of a held key do nothing. The
    // same unbound key released twice within UNBOUND_REPEAT_US shows the key
    // list for a few seconds (modifier keys excepted).
    void onKey(int key, int action);
    static constexpr double UNBOUND_REPEAT_US = 1500000.0;

    // Every binding in the order of the keys file: the key as the file names
    // it (without "GLFW_KEY_"), the action text, the action's current value.
    std::vector<std::vector<std::string>> keyList() const;
    // Runs an action text; an unknown one gives a warning line, an invalid
    // call an assertion report, and in both cases nothing runs.
    void performAction(const std::string& action);

    // True when the text before the first '(' (all of it without one) is name.
    static bool isCall(const std::string& action, const std::string& name);
    // The text of argument index (from 0) of a call. A missing or empty
    // argument writes the assertion report and throws RTAssertException.
    static std::string argument(const std::string& action, unsigned index);
    // The argument read as atof reads it: 0 when it is no number.
    static float floatArgument(const std::string& action, unsigned index);
    // The argument read as atoi reads it (0 when it is no number), held to
    // the int range.
    static int intArgument(const std::string& action, unsigned index);

private:
    ActionHandlers& handlers;
    std::map<int, std::string> bindings;
    std::map<int, std::string> keyNames;  // as the keys file wrote them
    std::vector<int> bindingOrder;        // keys in the order of their first binding
    int lastUnboundKey = 0;
    Timer sinceUnboundKey;
};
