/*
 * Defines the two interface IDs that CardObject::QueryInterface checks and the equality used to
 * compare them.
 */
#include "platform/decklink/DeckLinkAPI.h"

#include <cstring>

const IID IID_IUnknown = { 0x00000000, 0x0000, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };
const IID IID_IDeckLinkInput = { 0xAF22762B, 0xDFAC, 0x4846, { 0xAA, 0x79, 0xFA, 0x88, 0x83, 0x56, 0x09, 0x95 } };

// Equal only when every field and every data4 byte match.
bool operator==(const IID& a, const IID& b)
{
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof(a.data4)) == 0;
}
