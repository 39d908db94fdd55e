// Names of the values in the settings file and the defaults of the named settings.
#pragma once

#include <cstdint>
#include <string_view>

// Each name is searched as bytes over the whole settings file. None of the names below occurs
// inside another, so a lookup never lands on another name's record.
inline constexpr std::string_view kPlayNameValue = "QeloPlayName";
inline constexpr std::string_view kPlayUrlValue = "QeloPlayURL";
inline constexpr std::string_view kPrevUrlValue = "QeloPrevUrl";
inline constexpr std::string_view kPageHistoryValue = "QeloPageHistory";
// These are the process ids of the two roles; each process writes 0 into its own as it quits.
inline constexpr std::string_view kPlayerIdValue = "QeloPlayerID";
inline constexpr std::string_view kPlayerKeyIdValue = "QeloPlayerKeyID";
inline constexpr std::string_view kParserIdValue = "QeloParserID";
inline constexpr std::string_view kParserKeyIdValue = "QeloParserKeyID";
inline constexpr std::string_view kImageCounterValue = "QeloImgResource";
inline constexpr std::string_view kEulaValue = "EulaAgreement";
inline constexpr std::string_view kInstallationIdValue = "Qelo_Reg_Key";

inline constexpr std::string_view kDefaultPlayName = "Unlimited videos!!! Watch What You Want...";
inline constexpr uint32_t kFirstImageNumber = 101;
// IsEulaAccepted wants exactly this stored number; any other, 0 included, means the terms are not
// accepted.
inline constexpr int32_t kEulaAcceptedNumber = 3;
