# Command line, read loading, k-mer counting, the K loop and its per-K stages.
set(PIPELINE_SOURCES
  src/compteur_disque.cpp
  src/compteur_partitionne.cpp
  src/comptage.cpp
  src/index_extension.cpp
  src/ligne_commande.cpp
  src/nombres.cpp
  src/chargement.cpp
  src/etapes_graphe.cpp
  src/simplification_k.cpp
  src/chemins_maximaux.cpp
  src/run_k.cpp
  src/sortie.cpp
  src/programme.cpp)
set(PIPELINE_LIBS
  orvan_graphasm_pipeline
  orvan_graphasm_construction
  orvan_graphasm_core_graph
  orvan_graphasm_coverage
  orvan_graphasm_simplification
  orvan_graphasm_paired_info)
# Seconds of its test program in the release and sanitizer passes (see orvan_test).
set(PIPELINE_COST 19 34)
set(PIPELINE_TESTS
  tests/fixtures.cpp
  tests/allocateur_test.cpp
  tests/compteur_disque_test.cpp
  tests/comptage_test.cpp
  tests/index_extension_test.cpp
  tests/ligne_commande_test.cpp
  tests/chemins_maximaux_test.cpp
  tests/graphe_k_test.cpp
  tests/programme_test.cpp
  tests/rapports_test.cpp
  tests/chargement_test.cpp
  tests/simplification_k_test.cpp)
