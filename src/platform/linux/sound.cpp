// Short event sounds from the desktop's sound theme. libcanberra plays in the background,
// so a sound never holds up what it accompanies; without it the program is silent.
#include "platform/linux/desktop_services.h"
#include "store/identity.h"

#ifdef QUORVIL_HAVE_CANBERRA
#include <canberra.h>
#endif

namespace {

#ifdef QUORVIL_HAVE_CANBERRA
class ThemeSound : public Sound {
 public:
  ThemeSound() {
    if (ca_context_create(&context_) != CA_SUCCESS) {
      context_ = nullptr;
      return;
    }
    ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, kApplicationName,
                            CA_PROP_APPLICATION_ID, kApplicationId, nullptr);
    // Connecting to the sound server now keeps that work out of the first copy.
    ca_context_open(context_);
  }
  ~ThemeSound() override {
    if (context_) ca_context_destroy(context_);
  }

  bool Play(SoundKind kind) override {
    if (!context_) return false;
    const char* id = kind == SoundKind::Copy ? "message" : "complete";
    // The same id replaces a sound still playing, so quick presses start afresh.
    ca_context_cancel(context_, 1);
    return ca_context_play(context_, 1, CA_PROP_EVENT_ID, id, CA_PROP_EVENT_DESCRIPTION,
                           kind == SoundKind::Copy ? "Snippet copied" : "Export finished",
                           nullptr) == CA_SUCCESS;
  }

 private:
  ca_context* context_ = nullptr;
};
#else
class Silence : public Sound {
 public:
  bool Play(SoundKind) override { return false; }
};
#endif

}  // namespace

std::unique_ptr<Sound> MakeDesktopSound() {
#ifdef QUORVIL_HAVE_CANBERRA
  return std::make_unique<ThemeSound>();
#else
  return std::make_unique<Silence>();
#endif
}
