// The pipeline's one error-code space: 2 to 31 from the engine, 32 to 37 from the network source.
#pragma once

enum PlayerError : int {
    ERR_SOURCE_HEADER = 2,
    ERR_NOT_FLV = 3,
    ERR_FLV_VERSION = 4,
    ERR_SOURCE_READ = 5,
    ERR_AUDIO_FORMAT = 6,
    ERR_VIDEO_FRAME_TYPE = 10,
    ERR_VIDEO_CODEC = 11,
    ERR_NO_SOURCE = 12,
    ERR_NO_PARSER = 13,
    ERR_OUT_OF_MEMORY = 15,
    ERR_CODEC_OPEN = 22,
    ERR_CODEC_MISSING = 23,
    ERR_TOO_LARGE = 24,
    ERR_NO_VIDEO_DECODER = 25,
    ERR_NO_OUTPUT = 27,
    ERR_AUDIO_DEVICE = 28,
    ERR_NO_AUDIO_DECODER = 31,
    // Network source codes.
    ERR_NET_CONNECT = 32,
    ERR_NET_OPEN = 34,
    ERR_NET_SEND = 35,
    ERR_NET_RESPONSE = 36,
    ERR_NET_URL = 37,
};
