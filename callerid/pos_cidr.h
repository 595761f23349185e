/*
 * pos_cidr.h: the contract between the agency desk and a caller-ID device library.
 *
 * The desk loads a shared library named POS_CIDR.dll (Windows) or libPOS_CIDR.so
 * (elsewhere) at start, by the platform's normal search order and from the program's own
 * folder, and looks up the four entry points below by name. A library that lacks one of
 * them is not used. Anyone may write a library for another device against this header;
 * docs/caller-id.md tells the whole story with examples.
 *
 * Texts are zero-terminated UTF-16 (one cidr_char per code unit). Numbers are 32-bit.
 * On Windows every call uses the standard calling convention (the called side removes
 * the arguments); elsewhere the platform's C convention.
 */
#ifndef POS_CIDR_H
#define POS_CIDR_H

#include <stdint.h>

#ifdef _WIN32
#  define CIDR_CALL __stdcall
#  define CIDR_EXPORT __declspec(dllexport)
#else
#  define CIDR_CALL
#  define CIDR_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint16_t cidr_char;

/*
 * The event procedure the desk registers. line 0 is a system event (the device's lines
 * changed: the desk reads CIDR_Info again); lines from 1 up are line events whose text
 * starts with the kind letter. text may be null (an empty text). The procedure may be
 * called from any thread; it copies the text before it returns.
 */
typedef void(CIDR_CALL* CIDR_EventProc)(int32_t line, const cidr_char* text);

/* Three lines separated by line breaks: the device's description; anything (not read);
 * a label, a colon and the number of telephone lines ("Lines: 3"). The text stays valid
 * until the next call. */
typedef const cidr_char*(CIDR_CALL* CIDR_InfoFn)(void);
/* Registers the event procedure; mode is always 5. Registering again replaces it. */
typedef void(CIDR_CALL* CIDR_RegisterEventFn)(CIDR_EventProc proc, int32_t mode);
/* A non-empty file name starts recording the line into that file (MP3); an empty one
 * stops it. Start and stop are confirmed by "I" events (below); extra is always empty. */
typedef void(CIDR_CALL* CIDR_SaveLineFn)(int32_t line, const cidr_char* file, const cidr_char* extra);
/* Plays the line to the operator (0 stops); above 0 is success. One line at a time. */
typedef int32_t(CIDR_CALL* CIDR_PlayLineFn)(int32_t line);

#define CIDR_INFO_NAME "CIDR_Info"
#define CIDR_REGISTER_EVENT_NAME "CIDR_RegisterEvent"
#define CIDR_SAVE_LINE_NAME "CIDR_SaveLine"
#define CIDR_PLAY_LINE_NAME "CIDR_PlayLine"
#define CIDR_REGISTER_MODE 5

/*
 * Event texts of a line event. The first character is the kind:
 *   "C" number "," MMDDhhmm   the caller's number and the exchange's date and time
 *                             (8 characters: month, day, hour, minute)
 *   "D" key                   a key pressed on the line
 *   "F"                       the handset was picked up
 *   "N" seconds "D" digits    the handset was put down after that many seconds, with the
 *                             digits dialled meanwhile (possibly none): "N12D", "N12D4455"
 *   "Q"                       the device is not connected
 *   "R" count                 the line rings, count rings so far
 *   "X"                       the telephone line is disconnected
 *   "I" word ...              an answer to CIDR_SaveLine:
 *     "ISAVE " file name        recording started into that file
 *     "ISAVES"                  recording stopped
 *     "IFAIL " reason           a recording could not be started or written; the file,
 *                               if any, is incomplete. The reason is for people.
 * Letter case of the "I" words does not matter; the kind letter is upper case.
 */
#define CIDR_EVENT_CALLER 'C'
#define CIDR_EVENT_DIGIT 'D'
#define CIDR_EVENT_OFF_HOOK 'F'
#define CIDR_EVENT_INFO 'I'
#define CIDR_EVENT_ON_HOOK 'N'
#define CIDR_EVENT_NO_DEVICE 'Q'
#define CIDR_EVENT_RING 'R'
#define CIDR_EVENT_NO_LINE 'X'
#define CIDR_INFO_SAVE_STARTED "ISAVE "
#define CIDR_INFO_SAVE_STOPPED "ISAVES"
#define CIDR_INFO_SAVE_FAILED "IFAIL "

#ifdef __cplusplus
}
#endif

#endif /* POS_CIDR_H */
