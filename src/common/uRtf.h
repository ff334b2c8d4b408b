#pragma once

#include <string>

// The plain text of a rich-text (RTF) document, as a rich-text box shows it: the text of its
// groups, "\par" and "\line" as CR LF, "\tab" as a tab, "\'hh" in the document's code page
// ("\ansicpg", 1252 by default), "\uN" with its "\ucN" fallback skipped; font, colour and
// style tables, the information group and "\*" destinations left out. No line break follows
// the last paragraph. Broken input gives the text read so far. Text that does not start
// with "{\rtf" is returned unchanged.
std::string TextoDeRtf(const std::string& pRtf);
