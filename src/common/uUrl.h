#pragma once

#include <string>
#include <string_view>

// One segment of a URL path: every byte but the unreserved ones (letters, digits, "-", ".",
// "_", "~") percent-encoded, so a value cannot add a segment, a query or a fragment.
std::string CodificarSegmentoUrl(std::string_view pSegmento);
// A URL path: each segment as CodificarSegmentoUrl, the "/" between them kept.
std::string CodificarCaminhoUrl(std::string_view pCaminho);
