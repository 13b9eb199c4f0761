// Reshapes raw DTS core streams (big-endian 16-bit words, as ffmpeg's "-f dts"
// writes them) into the layouts other sources deliver and ffmpeg cannot make.
//
//   dts_stream_tool resize IN OUT SIZE   every frame grown to SIZE bytes: the
//                                        header's frame size is rewritten and
//                                        zero bytes pad the frame
//   dts_stream_tool to14 IN OUT le|be    14 bits per 16-bit word, each word
//                                        sign-extended (the DTS-CD / DTS-WAV
//                                        layout), written little- or big-endian
//   dts_stream_tool swap16 IN OUT        the two bytes of every word swapped
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "dts_stream_tool: %s\n", message.c_str());
    std::exit(1);
}

Bytes readFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        fail(std::string("cannot read ") + path);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeFile(const char* path, const Bytes& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file.flush())
        fail(std::string("cannot write ") + path);
}

// The header after the sync word: frame type 1 bit, deficit 5, CRC flag 1,
// blocks 7, then the frame size less one in 14 bits, from bit 46 of the frame.
const int FRAME_SIZE_BIT = 46;

int frameSize(const Bytes& s, size_t at)
{
    if (at + 12 > s.size() || std::memcmp(&s[at], "\x7f\xfe\x80\x01", 4) != 0)
        fail("no DTS frame at byte " + std::to_string(at));
    unsigned value = 0;
    for (int bit = FRAME_SIZE_BIT; bit < FRAME_SIZE_BIT + 14; ++bit)
        value = value << 1 | ((s[at + bit / 8] >> (7 - bit % 8)) & 1);
    return int(value) + 1;
}

void setFrameSize(unsigned char* frame, int size)
{
    unsigned value = unsigned(size - 1);
    for (int i = 0; i < 14; ++i) {
        int bit = FRAME_SIZE_BIT + i;
        unsigned char mask = (unsigned char)(0x80 >> (bit % 8));
        if (value >> (13 - i) & 1)
            frame[bit / 8] |= mask;
        else
            frame[bit / 8] &= (unsigned char)~mask;
    }
}

Bytes resize(const Bytes& in, int newSize)
{
    Bytes out;
    for (size_t at = 0; at < in.size();) {
        int size = frameSize(in, at);
        if (size > newSize)
            fail("frames can only grow");
        size_t start = out.size();
        out.insert(out.end(), in.begin() + long(at), in.begin() + long(at + size));
        out.resize(start + size_t(newSize), 0);
        setFrameSize(&out[start], newSize);
        at += size_t(size);
    }
    return out;
}

Bytes to14(const Bytes& in, bool littleEndian)
{
    Bytes out;
    for (size_t at = 0; at < in.size();) {
        size_t size = size_t(frameSize(in, at));
        size_t bits = size * 8;
        for (size_t first = 0; first < bits; first += 14) {
            unsigned word = 0;
            for (size_t bit = first; bit < first + 14; ++bit) {
                unsigned value = bit < bits ? (in[at + bit / 8] >> (7 - bit % 8)) & 1 : 0;
                word = word << 1 | value;
            }
            if (word & 0x2000)
                word |= 0xc000;
            unsigned char high = (unsigned char)(word >> 8), low = (unsigned char)word;
            out.push_back(littleEndian ? low : high);
            out.push_back(littleEndian ? high : low);
        }
        at += size;
    }
    return out;
}

Bytes swap16(Bytes bytes)
{
    if (bytes.size() % 2)
        bytes.push_back(0);
    for (size_t i = 0; i < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "resize" && argc == 5)
        writeFile(argv[3], resize(readFile(argv[2]), std::atoi(argv[4])));
    else if (command == "to14" && argc == 5 && (std::strcmp(argv[4], "le") == 0 || std::strcmp(argv[4], "be") == 0))
        writeFile(argv[3], to14(readFile(argv[2]), std::strcmp(argv[4], "le") == 0));
    else if (command == "swap16" && argc == 4)
        writeFile(argv[3], swap16(readFile(argv[2])));
    else
        fail("usage: resize IN OUT SIZE | to14 IN OUT le|be | swap16 IN OUT");
    return 0;
}
