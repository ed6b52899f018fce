/*
 * Copies by field name because the call's output order, available first, differs from that of
 * SpaceFigures.
 */
#include "monitor/free_space.h"

namespace norvane::monitor {

SpaceFigures space_figures(const FreeSpaceOutputs& outputs) {
  SpaceFigures figures;
  figures.total = outputs.total;
  figures.free = outputs.total_free;
  figures.available = outputs.available_to_caller;
  return figures;
}

}  // namespace norvane::monitor
