/*
 * Builds the static HTML page the player shows when a load fails: a title and advice, plus a retry
 * link to the failed address when the player may load that address as a top frame. Every message
 * text and the URL go through escape_html, so quotes or angle brackets in them cannot end an
 * attribute or open a tag.
 */
#include "youtube_study/load_failed_page.h"

#include "youtube_study/messages.h"
#include "youtube_study/url_rules.h"

namespace ardevo {
namespace {

namespace msg = youtube_study_messages;

// Replaces the five characters that are special in HTML text and in quoted attributes; all other
// bytes, UTF-8 included, pass through unchanged.
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string player_load_failed_page(std::string_view url) {
  std::string page =
      "<!DOCTYPE html><html lang=\"" + msg::text(msg::PAGE_LANGUAGE) +
      "\"><head><meta charset=\"utf-8\"><title>" + escape_html(msg::text(msg::LOAD_FAILED_TITLE)) +
      "</title><style>"
      "html{height:100%;background:#0b1220;color:#e5e7eb;font:15px/1.6 sans-serif}"
      "body{display:flex;min-height:100%;margin:0;align-items:center;justify-content:center}"
      "main{max-width:34em;padding:24px}h1{margin:0 0 8px;font-size:20px}p{margin:0 0 16px}"
      "a{display:inline-block;padding:8px 14px;border-radius:8px;background:#38bdf8;color:#0b1220;"
      "font-weight:600;text-decoration:none}"
      "</style></head><body><main><h1>" +
      escape_html(msg::text(msg::LOAD_FAILED_TITLE)) + "</h1><p>" +
      escape_html(msg::text(msg::LOAD_FAILED_ADVICE)) + "</p>";
  // The check keeps the link off addresses the player would refuse or open externally, for example
  // a javascript: or plain http address.
  if (youtube_player_navigation(url, NavigationFrame::top) == PlayerNavigation::allow) {
    page += "<a id=\"retry\" href=\"" + escape_html(url) + "\">" + escape_html(msg::text(msg::LOAD_FAILED_RETRY)) +
            "</a>";
  }
  page += "</main></body></html>";
  return page;
}

}  // namespace ardevo
