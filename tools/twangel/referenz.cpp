// Prints the string model's reference cases, computed with the engine's own
// shape builder and string step: the initial shape, the cells after seven
// steps and the energy then, as JSON. twangel_daten.py copies them into the
// page data so the browser stand-in can be held to the engine's numbers.
#include "Twangel.h"

#include <cstdio>

int main()
{
    struct Fall { int form, n; double pos, w; unsigned long long seed; double c, verlust, glatt; };
    const Fall faelle[] = {
        { 0, 16, 4.8, 3.2, 0, 1.0, 0.01, 0.02 },
        { 3, 12, 2.0, 5.0, 0, 2.5, 0.0, 0.05 },
        { 5, 32, 9.7, 6.0, 0, 4.0, 0.02, 0.1 },
        { 4, 20, 0.0, 3.0, 4242, 0.4, 0.003, 0.0 },
    };
    std::printf("[\n");
    bool erster = true;
    for (const auto& f : faelle) {
        double form[twangel::kZellen] = {};
        twangel::bildeForm(f.form, f.n, f.pos, f.w, f.seed, form);
        twangel::Saite s;
        s.zupf(f.n, form);
        for (int i = 0; i < 7; ++i) s.schritt(f.c, f.verlust, f.glatt);
        std::printf("%s {\"form\": %d, \"N\": %d, \"pos\": %.17g, \"w\": %.17g, \"seed\": %llu, \"c\": %.17g, "
                    "\"vl\": %.17g, \"gl\": %.17g,\n  \"f\": [",
                    erster ? "" : ",\n", f.form, f.n, f.pos, f.w, f.seed, f.c, f.verlust, f.glatt);
        erster = false;
        for (int i = 0; i < s.N; ++i) std::printf("%s%.17g", i ? ", " : "", form[i]);
        std::printf("],\n  \"u7\": [");
        for (int i = 0; i < s.N; ++i) std::printf("%s%.17g", i ? ", " : "", s.u[i]);
        std::printf("],\n  \"E7\": %.17g}", s.energie());
    }
    std::printf("\n]\n");
    return 0;
}
