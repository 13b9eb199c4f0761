/*
 * Hands every caller one shared overlay, built on its first use.
 */
#include "support/TestMessages.h"

MessageOverlay& testMessages()
{
    static MessageOverlay overlay;
    return overlay;
}
