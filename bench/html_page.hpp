/*
 * Builds synthetic HTML in memory, the same text for the same `bytes`. Whole blocks are appended
 * until the size is reached, and the closing tags follow.
 */
#pragma once
// A large shop-like page of about `bytes` bytes: tables with inline styles, scripts, stylesheets, inline
// SVG icons, base64 images and comments, the mix that the page cleaning exists for.
#include <string>

// The size is tested only before a block starts, so the page ends past `bytes` by up to one block
// plus the closing tags; 0 gives a page with an empty body.
inline std::string make_bench_page(std::size_t bytes) {
  // 6000 is a multiple of four, so the run is well-formed base64 without padding.
  std::string base64(6000, 'A');
  std::string page = "<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Catalogue</title>"
                     "<link rel=\"stylesheet\" href=\"/site.css\"><style>td { padding: 4px }</style></head><body>\n";
  for (int block = 0; page.size() < bytes; ++block) {
    page += "<!-- block " + std::to_string(block) + " -->\n<script>window.dataLayer = window.dataLayer || [];"
            " dataLayer.push({event: 'view', block: " + std::to_string(block) + "});</script>\n";
    page += "<div class=\"card\" style=\"margin : 0 auto ;  color: #333 ;\">\n  <h2>Section " + std::to_string(block) +
            "</h2>\n  <svg width=\"16\" height=\"16\" viewBox=\"0 0 16 16\"><path d=\"M0 0L16 16M16 0L0 16\"/></svg>\n";
    page += "  <img src=\"data:image/png;base64," + base64 + "\" alt=\"\">\n  <table class=\"prices\">\n"
            "    <thead><tr><th>Item</th><th>Price</th><th>Stock</th></tr></thead>\n    <tbody>\n";
    // Item numbers run on across blocks: block 2, row 5 gives Item 85, price 16.99, stock 5.
    for (int row = 0; row < 40; ++row)
      page += "      <tr>\n        <td style=\"font-weight : bold ;\">Item " + std::to_string(block * 40 + row) +
              "</td>\n        <td class=\"price\">" + std::to_string(row * 3 + 1) + ".99</td>\n        <td>" +
              std::to_string(row % 7) + "</td>\n      </tr>\n";
    page += "    </tbody>\n  </table>\n  <p onclick=\"  track( 'more' ) ;  return false; \">See   more   items</p>\n</div>\n";
  }
  return page + "</body></html>";
}
