#include "present/MessageOverlay.h"

MessageOverlay& MessageOverlay::instance()
{
    static MessageOverlay overlay;
    return overlay;
}

void MessageOverlay::add(const std::string& text)
{
    Message message;
    message.text = text;
    instance().messageList.push_back(message);
}

void MessageOverlay::setExtent(int width, int height)
{
    instance().referenceWidth = width;
    instance().referenceHeight = height;
}
