// The database recipe that this engine carries: what it can prepare from files already on
// this machine (the screening sequences of the local Debian package), with their digests.
#include "databases/recipe_checks.hpp"

namespace orvan::engine {

std::string_view embedded_recipe_text() {
  // A raw string, so JSON quotes need no escaping and the text ends only at the delimiter with its
  // two tildes. Escapes reach the JSON reader untouched: the \n in the write_file step is a
  // backslash and an n here, and becomes a newline when parsed. Several values must move together.
  // Each source's digest appears again under "expected" for its destination, and a new version
  // text changes the bytes of version.txt and so its digest. The byte estimate is the sum of the
  // 17 source sizes, 3024427, plus the 18 bytes of version.txt, giving 3024445.
  static constexpr std::string_view kText = R"~~({
  "format_version": "1.0.0",
  "recipe_id": "orvan-local-screening-1",
  "licences": [
    {
      "id": "screening-sequences-local",
      "title": "Séquences de criblage fournies par le paquet Debian local",
      "url": "file:///usr/share/doc/resfinder/copyright",
      "text_version": "2022-05-24"
    }
  ],
  "databases": [
    {
      "name": "contigscreen",
      "version": "2022-05-24-debian",
      "licences": [
        "screening-sequences-local"
      ],
      "sources": [
        {
          "id": "aminoglycoside",
          "url": "file:///usr/share/resfinder/db/aminoglycoside.fsa",
          "sha256": "590bad791392fa8d6322c61ba3c4f8b2aae92c938c26bf9d1d2ea908cc245eb5",
          "size": 201582,
          "archive": "file",
          "destination": "resfinder/aminoglycoside.fsa"
        },
        {
          "id": "beta-lactam",
          "url": "file:///usr/share/resfinder/db/beta-lactam.fsa",
          "sha256": "4e0d60a22cdf454e77b8f5c420d25c27b0843409754f3163a0321ec3bdaa86bb",
          "size": 1869991,
          "archive": "file",
          "destination": "resfinder/beta-lactam.fsa"
        },
        {
          "id": "colistin",
          "url": "file:///usr/share/resfinder/db/colistin.fsa",
          "sha256": "323abdaca44a357a1edcee4e85f7e419ee2d0b36863c6ba8310dc9d10d9bc687",
          "size": 93795,
          "archive": "file",
          "destination": "resfinder/colistin.fsa"
        },
        {
          "id": "disinfectant",
          "url": "file:///usr/share/resfinder/db/disinfectant.fsa",
          "sha256": "4e5d96e252dfa74247d83a511fe79fab57afcf7367c1dc1cd998ecf1e2ff278c",
          "size": 25289,
          "archive": "file",
          "destination": "resfinder/disinfectant.fsa"
        },
        {
          "id": "fosfomycin",
          "url": "file:///usr/share/resfinder/db/fosfomycin.fsa",
          "sha256": "8f5da8c218d06fad24605f44e4781ee6fdec6599571d67ea6c57a6af4478d4ed",
          "size": 19127,
          "archive": "file",
          "destination": "resfinder/fosfomycin.fsa"
        },
        {
          "id": "fusidicacid",
          "url": "file:///usr/share/resfinder/db/fusidicacid.fsa",
          "sha256": "95136dac31dd63d9220a412ef2cdecec0ca77f4f239b8882db1ac9028940daab",
          "size": 2007,
          "archive": "file",
          "destination": "resfinder/fusidicacid.fsa"
        },
        {
          "id": "glycopeptide",
          "url": "file:///usr/share/resfinder/db/glycopeptide.fsa",
          "sha256": "b29a010d3709506fd2c2d79851a996401ad8cf293f0cf8da56da7490884f608f",
          "size": 96600,
          "archive": "file",
          "destination": "resfinder/glycopeptide.fsa"
        },
        {
          "id": "macrolide",
          "url": "file:///usr/share/resfinder/db/macrolide.fsa",
          "sha256": "3bacc8a0d4203d5edbbda3160def397fd80c3a43387128a4b6f7940b81c3330d",
          "size": 176695,
          "archive": "file",
          "destination": "resfinder/macrolide.fsa"
        },
        {
          "id": "nitroimidazole",
          "url": "file:///usr/share/resfinder/db/nitroimidazole.fsa",
          "sha256": "aba9d22a2bfa845444001c7a8fd27a4d702167e9d0211902996e50d7287584c1",
          "size": 6972,
          "archive": "file",
          "destination": "resfinder/nitroimidazole.fsa"
        },
        {
          "id": "oxazolidinone",
          "url": "file:///usr/share/resfinder/db/oxazolidinone.fsa",
          "sha256": "79490657f318f795ff7cd0501d5799b862e32760938259ce5bdd14b9afe5cc31",
          "size": 45365,
          "archive": "file",
          "destination": "resfinder/oxazolidinone.fsa"
        },
        {
          "id": "phenicol",
          "url": "file:///usr/share/resfinder/db/phenicol.fsa",
          "sha256": "678c38157f9d41f1647f78f850ed152a89b4442f8ad37fedd68d1f48d6efd6f6",
          "size": 44561,
          "archive": "file",
          "destination": "resfinder/phenicol.fsa"
        },
        {
          "id": "pseudomonicacid",
          "url": "file:///usr/share/resfinder/db/pseudomonicacid.fsa",
          "sha256": "90aa7c2565bd25588f2d04cec790b895a9fcabed775357d39c8271107d8fc6e1",
          "size": 9435,
          "archive": "file",
          "destination": "resfinder/pseudomonicacid.fsa"
        },
        {
          "id": "quinolone",
          "url": "file:///usr/share/resfinder/db/quinolone.fsa",
          "sha256": "23dfe2b841ec090b393c0cd9da887a48b3836b20b97d8b269b05f7ed4f1e13ca",
          "size": 93824,
          "archive": "file",
          "destination": "resfinder/quinolone.fsa"
        },
        {
          "id": "rifampicin",
          "url": "file:///usr/share/resfinder/db/rifampicin.fsa",
          "sha256": "e20a682165e08ed904a8d25fe6d120df771d22ce0d4b112de31c45f76cf597a1",
          "size": 4881,
          "archive": "file",
          "destination": "resfinder/rifampicin.fsa"
        },
        {
          "id": "sulphonamide",
          "url": "file:///usr/share/resfinder/db/sulphonamide.fsa",
          "sha256": "597e98f2fb8d6f244596e7730c2a6bfea27df01c97ec25e22ed0497ee10e6e38",
          "size": 46856,
          "archive": "file",
          "destination": "resfinder/sulphonamide.fsa"
        },
        {
          "id": "tetracycline",
          "url": "file:///usr/share/resfinder/db/tetracycline.fsa",
          "sha256": "42620ca74e850a3f24c6b224a6daeee8b30fb6cddebb85f6c124d5c8f05799b0",
          "size": 234258,
          "archive": "file",
          "destination": "resfinder/tetracycline.fsa"
        },
        {
          "id": "trimethoprim",
          "url": "file:///usr/share/resfinder/db/trimethoprim.fsa",
          "sha256": "bb0f6b9569e2719c19de5ff4d48d8d4cf3ee3c3fa3c0605c23a4cd03af2e7511",
          "size": 53189,
          "archive": "file",
          "destination": "resfinder/trimethoprim.fsa"
        }
      ],
      "steps": [
        {
          "tool": "orvan:write_file",
          "args": [
            "version.txt",
            "2022-05-24-debian\n"
          ]
        }
      ],
      "expected": [
        {
          "relative_path": "resfinder/aminoglycoside.fsa",
          "sha256": "590bad791392fa8d6322c61ba3c4f8b2aae92c938c26bf9d1d2ea908cc245eb5"
        },
        {
          "relative_path": "resfinder/beta-lactam.fsa",
          "sha256": "4e0d60a22cdf454e77b8f5c420d25c27b0843409754f3163a0321ec3bdaa86bb"
        },
        {
          "relative_path": "resfinder/colistin.fsa",
          "sha256": "323abdaca44a357a1edcee4e85f7e419ee2d0b36863c6ba8310dc9d10d9bc687"
        },
        {
          "relative_path": "resfinder/disinfectant.fsa",
          "sha256": "4e5d96e252dfa74247d83a511fe79fab57afcf7367c1dc1cd998ecf1e2ff278c"
        },
        {
          "relative_path": "resfinder/fosfomycin.fsa",
          "sha256": "8f5da8c218d06fad24605f44e4781ee6fdec6599571d67ea6c57a6af4478d4ed"
        },
        {
          "relative_path": "resfinder/fusidicacid.fsa",
          "sha256": "95136dac31dd63d9220a412ef2cdecec0ca77f4f239b8882db1ac9028940daab"
        },
        {
          "relative_path": "resfinder/glycopeptide.fsa",
          "sha256": "b29a010d3709506fd2c2d79851a996401ad8cf293f0cf8da56da7490884f608f"
        },
        {
          "relative_path": "resfinder/macrolide.fsa",
          "sha256": "3bacc8a0d4203d5edbbda3160def397fd80c3a43387128a4b6f7940b81c3330d"
        },
        {
          "relative_path": "resfinder/nitroimidazole.fsa",
          "sha256": "aba9d22a2bfa845444001c7a8fd27a4d702167e9d0211902996e50d7287584c1"
        },
        {
          "relative_path": "resfinder/oxazolidinone.fsa",
          "sha256": "79490657f318f795ff7cd0501d5799b862e32760938259ce5bdd14b9afe5cc31"
        },
        {
          "relative_path": "resfinder/phenicol.fsa",
          "sha256": "678c38157f9d41f1647f78f850ed152a89b4442f8ad37fedd68d1f48d6efd6f6"
        },
        {
          "relative_path": "resfinder/pseudomonicacid.fsa",
          "sha256": "90aa7c2565bd25588f2d04cec790b895a9fcabed775357d39c8271107d8fc6e1"
        },
        {
          "relative_path": "resfinder/quinolone.fsa",
          "sha256": "23dfe2b841ec090b393c0cd9da887a48b3836b20b97d8b269b05f7ed4f1e13ca"
        },
        {
          "relative_path": "resfinder/rifampicin.fsa",
          "sha256": "e20a682165e08ed904a8d25fe6d120df771d22ce0d4b112de31c45f76cf597a1"
        },
        {
          "relative_path": "resfinder/sulphonamide.fsa",
          "sha256": "597e98f2fb8d6f244596e7730c2a6bfea27df01c97ec25e22ed0497ee10e6e38"
        },
        {
          "relative_path": "resfinder/tetracycline.fsa",
          "sha256": "42620ca74e850a3f24c6b224a6daeee8b30fb6cddebb85f6c124d5c8f05799b0"
        },
        {
          "relative_path": "resfinder/trimethoprim.fsa",
          "sha256": "bb0f6b9569e2719c19de5ff4d48d8d4cf3ee3c3fa3c0605c23a4cd03af2e7511"
        },
        {
          "relative_path": "version.txt",
          "sha256": "d058cc683ba465c3f7e74af4e179f5f37e901bc69f09542d3fc164ced6ed9ab8"
        }
      ],
      "remove": [],
      "estimated_bytes": 3024445
    }
  ]
})~~";
  // The view points into a string literal, which lives as long as the program, so callers may keep
  // it without copying. The text starts directly at the opening brace and ends at the closing one,
  // with no line break around them.
  return kText;
}

}  // namespace orvan::engine
