// Reading what a camera says about itself, on every path that asks it: the
// discovery answer, the HTTP identity (`/api/identity`) and the image
// settings (`/api/image`). Pure functions, no I/O; nothing a camera sends is
// trusted:
//   - texts (name, model, location) lose control characters (C0, DEL, C1,
//     the line and paragraph separators) and every invisible format
//     character (Unicode category Cf: the bidirectional marks, embeddings,
//     overrides and isolates, zero-width spaces and joiners, the byte-order
//     mark, the soft hyphen, the tag characters ...), then their trailing
//     blanks, and are cut to kMaxCameraText characters. Character references
//     are left as the camera wrote them: the windows decode them once
//     (CleanCameraText, src/foundation/helpers.h);
//   - the MAC address must be six decimal numbers 0..255 joined by dots and
//     the protocol a number 0..4, or the camera is not identified;
//   - an "ip" that is not a dotted IPv4 address stands for the address asked;
//     a mask or gateway that is not one is unknown ("");
//   - a version that is not a version text (a digit, then at most 23 of
//     letters, digits, ".", "-", "_") is unknown ("0.00");
//   - ports and numbers out of range are unknown (0);
//   - image settings out of their ranges are brought to the nearest end.
#pragma once

#include "platform/image_server/camera_codes.h"
#include "platform/image_server/discovery_protocol.h"
#include "platform/image_server/records.h"

#include <QString>
#include <optional>

struct ImageConfig;

inline constexpr qsizetype kMaxCameraText = kMaxDiscoveryText;

// True for a character that never shows in a camera's text: control
// characters, the line and paragraph separators and the invisible format
// characters (category Cf), which could reorder, hide or split what the
// operator reads. IsHiddenTextChar looks at one UTF-16 unit (a lone
// surrogate half is not hidden by it); IsHiddenCodePoint at a whole
// character, also beyond the first plane (the tag characters U+E0001..).
bool IsHiddenTextChar(char16_t u);
bool IsHiddenCodePoint(char32_t c);
// `text` without hidden characters and without a surrogate half that has no
// partner, and without trailing blanks (a name ending in a blank would make a
// folder name ending in one).
QString StripHiddenText(const QString& text);
// StripHiddenText, cut to kMaxCameraText characters (never on half a
// surrogate pair).
QString CleanCameraReplyText(const QString& text);
// `text` when it is a version text, else "0.00" (unknown).
QString CleanVersionText(const QString& text);

// The camera a record describes (a discovery answer's fields or the HTTP
// identity); `fallbackIp` stands in for a missing or malformed "ip". nullopt
// when the MAC address or the protocol is not valid; then `why`, when given,
// says which.
std::optional<DiscoveredCamera> CameraFromRecord(const Record& r, const QString& fallbackIp,
                                                 ReplyRefusal* why = nullptr);

// The seven image settings of an `/api/image` answer, each brought into its
// range (resolution 0..3, compression 0..4, frame rate 1..30, brightness,
// contrast and hue 0..128, light frequency 0..1). False, and `config`
// untouched, when one is missing or not a number.
bool ImageConfigFromRecord(const Record& r, ImageConfig& config);
