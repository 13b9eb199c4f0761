#include "core/Log.h"

#include <cstdio>
#include <cwchar>
#include <string>

void openLogFile()
{
    if (std::freopen("vexa.log", "w+", stdout))
        std::setvbuf(stdout, nullptr, _IOLBF, 0);  // whole lines survive an abrupt end
}

void logWide(const wchar_t* text)
{
    std::string utf8;
    for (const wchar_t* c = text; *c; ++c) {
        unsigned long code = (unsigned long)*c;
        if (code < 0x80) {
            utf8 += (char)code;
        } else if (code < 0x800) {
            utf8 += (char)(0xC0 | (code >> 6));
            utf8 += (char)(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            utf8 += (char)(0xE0 | (code >> 12));
            utf8 += (char)(0x80 | ((code >> 6) & 0x3F));
            utf8 += (char)(0x80 | (code & 0x3F));
        } else {
            utf8 += (char)(0xF0 | (code >> 18));
            utf8 += (char)(0x80 | ((code >> 12) & 0x3F));
            utf8 += (char)(0x80 | ((code >> 6) & 0x3F));
            utf8 += (char)(0x80 | (code & 0x3F));
        }
    }
    std::fputs(utf8.c_str(), stdout);
}
