#pragma once
// The application's identity, fixed at build time.
#include <string_view>

namespace orvelle::app {

inline constexpr std::string_view product_name = "Orvelle";
inline constexpr std::string_view version = "0.1.3";
inline constexpr std::string_view identifier = "orvelle.studio.desk";
inline constexpr std::string_view main_window_label = "main";
inline constexpr std::string_view url_scheme = "orvelle";
// Origin of the embedded user interface: scheme and full host, compared exactly.
inline constexpr std::string_view app_origin = "orvelle://localhost";
inline constexpr std::string_view store_connection = "sqlite:orvelle_local.db";

}  // namespace orvelle::app
