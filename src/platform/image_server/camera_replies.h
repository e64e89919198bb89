// Reading what a camera says about itself, on every path that asks it: the
// discovery answer, the HTTP identity (`/api/identity`) and the image
// settings (`/api/image`). Pure functions, no I/O; nothing a camera sends is
// trusted:
//   - texts (name, model, location) lose control characters (C0, DEL, C1,
//     the line and paragraph separators) and the bidirectional controls
//     (U+202A..U+202E, U+2066..U+2069), and are cut to kMaxCameraText
//     characters;
//   - the MAC address must be six decimal numbers 0..255 joined by dots and
//     the protocol a number 0..4, or the camera is not identified;
//   - an "ip" that is not a dotted IPv4 address stands for the address asked;
//     a mask or gateway that is not one is unknown ("");
//   - a version that is not a version text (a digit, then at most 23 of
//     letters, digits, ".", "-", "_") is unknown ("0.00");
//   - ports and numbers out of range are unknown (0);
//   - image settings out of their ranges are brought to the nearest end.
#pragma once

#include "platform/image_server/discovery_protocol.h"
#include "platform/image_server/records.h"

#include <QString>
#include <optional>

struct ImageConfig;

inline constexpr qsizetype kMaxCameraText = kMaxDiscoveryText;

// True for a character that never shows in a camera's text: control
// characters, the line and paragraph separators and the bidirectional
// controls, which could reorder what the operator reads.
bool IsHiddenTextChar(char16_t u);
// `text` without hidden characters, cut to kMaxCameraText characters (never
// on half a surrogate pair).
QString CleanCameraReplyText(const QString& text);
// `text` when it is a version text, else "0.00" (unknown).
QString CleanVersionText(const QString& text);

// The camera a record describes (a discovery answer's fields or the HTTP
// identity); `fallbackIp` stands in for a missing or malformed "ip". nullopt
// when the MAC address or the protocol is not valid.
std::optional<DiscoveredCamera> CameraFromRecord(const Record& r, const QString& fallbackIp);

// The seven image settings of an `/api/image` answer, each brought into its
// range (resolution 0..3, compression 0..4, frame rate 1..30, brightness,
// contrast and hue 0..128, light frequency 0..1). False, and `config`
// untouched, when one is missing or not a number.
bool ImageConfigFromRecord(const Record& r, ImageConfig& config);
