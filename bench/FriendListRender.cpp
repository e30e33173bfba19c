// Draws the friend list headless into a PNG (not a benchmark):
//   friend_list_render [--playing N] [--invitable N] [--out friend_list.png]
// The friends are generated and their photos are the development server's pictures.
#include "FriendListSetup.h"

#include "engine/image/Image.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    int playing = 4;
    int invitable = 10;
    std::string out = "friend_list.png";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--playing") {
            playing = std::atoi(argv[i + 1]);
        } else if (flag == "--invitable") {
            invitable = std::atoi(argv[i + 1]);
        } else if (flag == "--out") {
            out = argv[i + 1];
        } else {
            std::fprintf(stderr, "usage: %s [--playing N] [--invitable N] [--out file.png]\n",
                         argv[0]);
            return 2;
        }
    }
    FriendListSetup list(playing, invitable);
    if (!list.ready()) {
        return 1;
    }
    // Every photo of the window arrives, one at a time.
    for (int frames = 0; frames < 180; ++frames) {
        list.frame();
    }
    if (!list.renderer().framebufferImage().saveToPng(out)) {
        std::fprintf(stderr, "cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("wrote %s\n", out.c_str());
    return 0;
}
