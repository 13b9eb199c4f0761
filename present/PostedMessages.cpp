/*
 * Queues notice texts under a mutex from any thread. On the main thread it moves them to the
 * message overlay and paces redraws for REDRAW_SECONDS after the last post.
 */
#include "present/PostedMessages.h"

#include "present/MessageOverlay.h"

#include <chrono>

namespace {
const double REDRAW_INTERVAL_SECONDS = 0.05;

double nowSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void PostedMessages::showNotice(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    posted.push_back(text);
}

bool PostedMessages::showPosted(MessageOverlay& messages)
{
    std::vector<std::string> texts;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (posted.empty() && lastPostSeconds < 0.0)
            return false;
        // The texts are swapped out under the lock, and the overlay is fed after the lock is
        // released.
        texts.swap(posted);
    }
    double now = nowSeconds();
    for (const std::string& text : texts)
        messages.addMessage(text);
    if (!texts.empty())
        lastPostSeconds = now;
    if (lastPostSeconds < 0.0 || now - lastPostSeconds > REDRAW_SECONDS) {
        lastPostSeconds = -1.0;
        return false;
    }
    // New texts redraw at once, otherwise at most every 0.05 s: a post at 100 s gives true, then
    // false at 100.03 and true at 100.06.
    if (!texts.empty() || now - lastRedrawSeconds >= REDRAW_INTERVAL_SECONDS) {
        lastRedrawSeconds = now;
        return true;
    }
    return false;
}
