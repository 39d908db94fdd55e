/*
 * Turns a pipeline or source error code into a fixed phrase. Every result is a string literal, so
 * it lives for the whole program and must not be freed.
 */
#include "stream/PlayerErrorText.h"

#include "stream/PlayerError.h"

const char* PlayerErrorWords(int code) {
    // Codes with no case of their own, such as 7 to 9 or 14, fall to the default phrase.
    switch (code) {
        case 1:  // a local file source's own refusal
            return "cannot open the file";
        case ERR_SOURCE_HEADER:
            return "the file header could not be read";
        case ERR_NOT_FLV:
            return "not an FLV file";
        case ERR_FLV_VERSION:
            return "an FLV version this player does not know";
        case ERR_SOURCE_READ:
            return "the video could not be read to its end";
        case ERR_AUDIO_FORMAT:
            return "a sound format this player cannot play";
        case ERR_VIDEO_FRAME_TYPE:
            return "a video frame of an unknown type";
        case ERR_VIDEO_CODEC:
            return "a video format this player cannot play";
        case ERR_NO_SOURCE:
            return "unsupported address";
        case ERR_NO_PARSER:
        case ERR_OUT_OF_MEMORY:
            return "out of memory";
        case ERR_CODEC_OPEN:
            return "the decoder could not start";
        case ERR_CODEC_MISSING:
            return "no decoder for this format";
        case ERR_TOO_LARGE:
            return "a picture or frame too large for this player";
        case ERR_NO_VIDEO_DECODER:
            return "no video decoder";
        case ERR_NO_OUTPUT:
            return "no video output";
        case ERR_AUDIO_DEVICE:
            return "the sound device could not be opened";
        case ERR_NO_AUDIO_DECODER:
            return "no sound decoder";
        case ERR_NET_CONNECT:
            return "cannot connect to the server";
        case ERR_NET_OPEN:
            return "cannot reach the server (unknown host or nothing listening)";
        case ERR_NET_SEND:
            return "the request could not be sent";
        case ERR_NET_RESPONSE:
            return "the server gave no usable answer";
        case ERR_NET_URL:
            return "an address this player cannot use";
        // Zero, negative codes and codes past 37 also end up here.
        default:
            return "an unknown error";
    }
}
