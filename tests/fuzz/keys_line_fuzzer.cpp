// keys.ini and startup.ini lines through preparation, the key names, the
// argument readers and the dispatcher. The input is written as both files into
// the working directory (tools/fuzz.sh makes it a fresh temporary one, where
// the invalid-call reports go to error.log) and read by the constructor, which
// binds its lines and runs them as start-up commands. Then each piece between
// line feeds goes through the parsers, the readers and the dispatcher directly,
// and every binding made is pressed and released.

#include "core/Assert.h"
#include "input/ActionHandlers.h"
#include "input/KeyBindings.h"
#include "input/KeyNames.h"

#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Records how many calls were made and the last arguments; the dispatcher
// runs at most one handler per action text.
class CountingHandlers : public ActionHandlers {
public:
    int calls = 0;
    float lastFloat = 0.0f;
    int lastInt = 0;

    void exit() override { ++calls; }
    void toggleFullscreen() override { ++calls; }
    void toggleVSync() override { ++calls; }
    void toggleRGBRange() override { ++calls; }
    void captureScreenshot() override { ++calls; }
    void setDisplayHz() override { ++calls; }
    void resizeTo(int height) override { ++calls; lastInt = height; }
    void switchAspect() override { ++calls; }
    void toggleLocalContrast() override { ++calls; }
    void adjustLocalContrast(float delta) override { ++calls; lastFloat = delta; }
    void toggleGammaCorrection() override { ++calls; }
    void adjustGamma(float delta) override { ++calls; lastFloat = delta; }
    void changeScaling() override { ++calls; }
    void setScaling(int mode) override { ++calls; lastInt = mode; }
    void changeAA() override { ++calls; }
    void setAA(int mode) override { ++calls; lastInt = mode; }
    void adjustPredicate(float first, float second) override { ++calls; lastFloat = first + second; }
    void toggleOneToNScaling(float factor) override { ++calls; lastFloat = factor; }
    void toggleSound() override { ++calls; }
    void toggleExpandStereo() override { ++calls; }
    void toggleDTSDecoding() override { ++calls; }
    void toggleDDDecoding() override { ++calls; }
    void adjustVolume(float delta) override { ++calls; lastFloat = delta; }
    void boostAudioLevels(int step) override { ++calls; lastInt = step; }
    void testAA() override { ++calls; }
    void toggleStatistics() override { ++calls; }
    void toggleKeyList() override { ++calls; }
    void showKeyListBriefly() override {}
    std::string currentValue(const std::string&) override { return ""; }
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void runAction(KeyBindings& keys, CountingHandlers& handlers, const std::string& action)
{
    int before = handlers.calls;
    keys.performAction(action);
    check(handlers.calls - before <= 1);
}

// The readers on their own: an argument that comes back is never empty and
// never holds the separators that end it.
void readArguments(const std::string& text)
{
    for (unsigned index = 0; index < 3; ++index) {
        try {
            std::string value = KeyBindings::argument(text, index);
            check(!value.empty());
            check(value.find_first_of("),") == std::string::npos);
            KeyBindings::floatArgument(text, index);
            KeyBindings::intArgument(text, index);
        } catch (const RTAssertException&) {
            // A missing or empty argument: the report is written, as documented.
        }
    }
}

void writeFile(const char* name, const std::string& text)
{
    FILE* file = std::fopen(name, "wb");
    check(file && std::fwrite(text.data(), 1, text.size(), file) == text.size());
    std::fclose(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    writeFile("keys.ini", input);
    writeFile("startup.ini", input);
    CountingHandlers handlers;
    KeyBindings keys(handlers);

    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        std::string line = input.substr(start, end - start);
        start = end + 1;

        keys.parseKeyBinding(line);
        int before = handlers.calls;
        keys.parseStartupCommand(line);
        check(handlers.calls - before <= 1);

        int code = keyCodeFromName(line);
        check(line.empty() ? code == 0 : code != 0 || line[0] == '\0');
        KeyBindings::isCall(line, "adjustPredicate");
        readArguments(line);
        runAction(keys, handlers, line);
    }

    for (const auto& binding : keys.allBindings()) {
        check(keys.actionForKey(binding.first) == &binding.second);
        int before = handlers.calls;
        keys.onKey(binding.first, GLFW_PRESS);
        check(handlers.calls == before);
        keys.onKey(binding.first, GLFW_RELEASE);
        check(handlers.calls - before <= 1);
    }
    return 0;
}
