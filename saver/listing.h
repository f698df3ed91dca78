// Listing the hack in XScreenSaver's settings dialog under its own name.
//
// The dialog lists the entries of the `programs:` resource of the user's
// ~/.xscreensaver, followed by the system-wide ones that the file does not
// name; an entry shows the quoted name in front of its command, or else a
// name made up from the command ("Tarnel-saver"). Debian's package must not
// edit XScreenSaver's own files, so the entry goes into the user's file, on
// the user's request.
#pragma once

#include <cstddef>

extern const char kListedName[];  // "Tarnel"

enum class ListingChange {
  kAdded,          // a new entry at the end of the user's list
  kNamed,          // an entry of ours without a name got the name
  kAlreadyListed,  // an entry of ours already has a name: nothing changed
};

struct ListingEdit {
  ListingChange change;
  size_t length;  // of the new text
};

// Rewrites the text of a settings file (`length` bytes; an empty text for a
// file that does not exist yet) so that its programs: list holds the entry
// `"Tarnel"  COMMAND --root`. Every other byte stays as it was, except the
// `selected:` index, which moves up by one when it counts past the end of the
// user's own list, so that it still names the same program. False, with a
// one-line reason, for a text it cannot read with certainty (a NUL byte, two
// programs: lists, an unclosed quote, a continuation at the end of the file,
// a selected: that is not a number, empty or "-" included) or when
// `capacity` is too small.
bool addListing(const char* text, size_t length, const char* command, char* out, size_t capacity,
                ListingEdit* edit, char* error, size_t errorSize);

// How the daemon is to start this program: the bare name where Debian's
// daemon looks for hacks, else the full path of `executable`. False when
// that path holds a character the daemon's command line would read as
// something other than a plain name (it is run by a shell).
bool listingCommand(const char* executable, char* command, size_t capacity);

// Adds the entry to ~/.xscreensaver ($HOME, else the password database's
// home), creating the file if needed, replacing it whole
// (common/replace_file.h) with its permission bits and owner kept; a
// symbolic link is followed and stays a link. A file the user made
// read-only (by its mode bits, root held to the owner's) is left alone.
// Prints one line: what it did on stdout, or why it did nothing on stderr.
// The exit code.
int listInXscreensaver();
