/*
 * Gives every caller the one hook table, created on first use.
 */
#include "links/LinkHooks.h"

LinkHooks& Hooks() {
  static LinkHooks hooks;
  return hooks;
}
