// The Drubb user library: the user's own sounds, patterns and favourites as
// small JSON files, stored byte for byte as the page sends them and listed
// back as one JSON text.
#pragma once

#include <filesystem>
#include <string>

namespace qivvst::drubbuser {

std::filesystem::path wurzel();
std::string dateiName(const std::string& name);
std::filesystem::path tmpName(const std::filesystem::path& ziel);
std::string lies(const std::filesystem::path& pfad);
std::string esc(const std::string& text);
void befehl(const std::string& kommando, const std::string& art, const std::string& name, const std::string& text);
std::string alleLesen();

} // namespace qivvst::drubbuser
