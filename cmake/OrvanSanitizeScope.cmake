# What the sanitizer pass (ORVAN_SANITIZE: address and undefined-behaviour sanitizers) covers.
#
# A test program runs under the sanitizers when the code it tests reads outside input (files,
# databases, command lines, other programs' output), runs threads or child processes, or works
# on raw memory (vector kernels, hand-managed buffers). A program that only tests computation
# on values already in memory (statistics, scoring tables, rule evaluation, arithmetic plans)
# runs in the release pass only: it is still built and run, with every check it makes, just
# not a second time under the sanitizers. Test programs are covered unless listed here, so a
# new wing is covered until its owner splits such pure tests into a program of their own and
# lists it. CONTRIBUTING.md states the rule.
#
# Per wing: the test programs that run in the release pass only.
set(ORVAN_RELEASE_ONLY_TESTS
    # libs/search: score statistics, composition adjustment, built-in scoring tables
    search_stat_tests search_composition_tests search_scoring_tests
    # engine: phenotype rule evaluation, resource arithmetic; report pages drawn by a real browser
    # (the time is the browser's; the page writers are covered by engine_reports_tests)
    engine_phenotype_tests engine_resources_tests engine_browser_tests
    # engine: whole runs of the real programs (readscrub, markerhunt, taxsorter, refhits, cardmatch)
    # on the demo data; the stages, command lines and table imports they go through are covered by
    # the fake-tool runs of engine_ready_tests and engine_main_tests, and by engine_taxonomy_tests
    engine_e2e_tests
    # engine: the ten-stage chain through the program on the bundle of scripts/make-bundle (real
    # data, a few minutes); its checks and refusals are covered by engine_ready_tests and
    # engine_runner_tests with small fixtures
    engine_chain_tests
    # tools/markerhunt: mutation notation, aligned hits, row order, labels, merge, frame scan;
    # the protein road on a real genome's predicted proteins (its readers and the merge are
    # covered by GffLocations.*, SearchReports.* and MarkerhuntProgram.ProteinRoadLayouts)
    markerhunt_rules_tests markerhunt_realdata_tests
    # libs/anchormap: mapper presets, region records and selection, PAF text
    anchormap_rules_tests
    # tools/anchormap: the demo long reads mapped on 1 and 4 threads (the program's reading, threads
    # and output by Program.ContigsCutFromTheReference, long-read mapping by anchormap_tests)
    anchormap_realdata_tests
    # tools/readscrub: adapter detection on the example reads, the single-end processor on the demo
    # reads (the reader, processor threads and writers by Safety.*, SingleEnd.*, Program.*)
    readscrub_realdata_tests
    # libs/rrnaseek: the shipped profiles on whole genomes (the finder's table reading and its
    # search run by Table.*, Search.* in rrnaseek_tests)
    rrnaseek_realdata_tests
    # libs/profile: whole searches over generated targets (the pipeline and its threads by
    # Pipeline.*, SearchRun.ThreadCountDoesNotChangeAnyOutput)
    profile_wholesearch_tests
    # tools/asmqual: the contig browser's pages of whole runs drawn by a real browser (the time is
    # the browser's; the runs and the page writers are covered by asmqual_pipeline_tests and
    # asmqual_report_tests)
    asmqual_browser_tests
    # tools/asmqual: length metrics, the text set's order, file names and labels, the run
    # configuration's validation
    asmqual_core_calc_tests
    # tools/asmqual: contigs cut from the demo reference mapped whole (the mapper front end, its
    # readers and the PAF parser are covered by ContigAlignment.*)
    asmqual_ca_realdata_tests
    # tools/asmqual: the report tables of two real assemblies (the store, rows and table files are
    # covered by asmqual_report_tests)
    asmqual_report_realdata_tests
    # tools/asmqual: the length charts of two real assemblies (the frame, the charts and their files
    # are covered by asmqual_plots_tests)
    asmqual_plots_realdata_tests
    # tools/asmqual: the program run whole on real assemblies (every stage of the run is covered
    # by asmqual_pipeline_tests: Run.*, ReferenceRoad.*, GeneFinding.*)
    asmqual_pipeline_realdata_tests
    # tools/annotwell: product clean-up, GFF3 lines and scores, translation, locus tags and gene
    # names on features in memory (the readers, steps and writers by annotwell_core_tests)
    annotwell_rules_tests
    # tools/annotwell: whole annotations of the demo reference and a Klebsiella assembly with a
    # ResFinder protein set (the steps, cascade and writers by annotwell_core_tests and
    # annotwell_program_tests)
    annotwell_realdata_tests
    # tools/molbench: statistics, codon tables, number forms, digests, histograms, durations
    molbench_rules_tests
    # tools/reportfold: reading and setting the configuration record, Python text forms of values,
    # JSON text styles, Markdown (the YAML and file readers by reportfold_config_tests)
    reportfold_rules_tests
    # tools/reportfold: the written page drawn by a real browser (the page writers are covered by
    # reportfold_core_tests)
    reportfold_browser_tests
    # tools/reportfold: the whole program on the outside tools' fixtures, group by group (their
    # readers are covered by reportfold_group_a_tests and reportfold_module_tests)
    reportfold_module_runs_tests
    # tools/cardmatch: whole runs on real contigs (gene prediction and both searches), which cost
    # minutes under the sanitizers; the readers they go through are covered by its other programs
    cardmatch_realdata_tests
    # tools/graphasm: a whole assembly of the demo reads (its stages are covered one by one by the
    # other graphasm programs: the run's memory cap refuses the address sanitizer's shadow mappings,
    # so the in-process runs of graphasm_bin_pipeline_tests skip there); the extension index over
    # demo and random reads on 1 to 4 workers in every storage mode (each mode is covered by
    # BuildExtensionIndex's small builds, the disk road by CountKmers' cases); the gap closer on the
    # demo pairs (the stage and its parallel pair index by GapCloserStage.ReadPairsCloseTheGap...)
    graphasm_bin_demo_tests
    # tools/taxsorter: the demo database writer on the real Klebsiella genome whole (the writer's
    # examples-folder road, the genome's reader, the build and the classification on 30 kb of it by
    # Program.DemoDatabaseWriterAddsKlebsiellaFromAnExamplesFolder)
    taxsorter_realdata_tests
    # tools/graphasm: the edge index's packed positions and its stretches against plain maps for every
    # key length (in-memory builds and lookups; EdgeIndex.PackedPositionsAnswerAsThePlainMapForEachWordCount
    # and EdgeIndex.ManyEdgesSplitIntoStretchesGiveTheFirstOccurrenceOfTwoWordKeys keep a length of
    # each word count, every form, storage mode and range size under the sanitizers)
    graphasm_paired_info_sweep_tests
    # tools/graphasm: the perfect hash's bijection and its numbering partition after partition over one-
    # and three-word keys (in-memory builds and lookups; HachageParfait.IsABijectionOnItsKeySetOfOneWordKeys
    # and ...OneCallNumbersAsPartitionAfterPartitionWithOneWordKeys keep one-word keys in every mode,
    # CrowdedPartitionsKeepABijection and WithoutFingerprintsTheSameSlotsForTheKeysOfTheSet three-word keys);
    # the extension index's batched additions over eleven key lengths (against a brute-force graph;
    # ExtensionIndex.BatchedEdgesMatchSingleAdditionsAtEachWordBound keeps k = 4, 32, 64 and 96)
    graphasm_core_index_sweep_tests
    # libs/search: many contigs searched on 1 to 8 workers (lanes and chunks are covered by
    # NucleotideSearch's ThreadCounts... and LargeQueryFile... cases, DUST masking by Dust.* and the
    # driver tests' searches); every ResFinder file through the volume writer and readers (covered
    # by Writer.*, Header.*, Seq.*); batched protein queries at many settings (the joined table and
    # the batch road by AaBatchLookup.*, ProteinSearch.BatchedQueriesGiveThePerQueryReport)
    search_bulk_tests
    # tools/contigscreen: whole screenings of the demo reference against the ResFinder genes (the
    # program, its threaded search and its readers are covered by Screening.* and Databases.*)
    contigscreen_realdata_tests
    # tools/mutscan: the read-mapping road through the real refhits program on simulated reads (the
    # in-process local search by Program.PlantedMutationsThroughTheLocalSearch, the refhits result
    # readers and the child's failures by Program.ReadMappingRoadWithAStandIn and
    # Program.CommandLineAndRunErrors, refhits itself by its own programs)
    mutscan_realdata_tests
    # tools/seqtyper: the program on the four real Klebsiella genomes against the scheme script's
    # typing database (the program, its search roads and its readers are covered by
    # seqtyper_tests: Program.*, RealTyping.*)
    seqtyper_realdata_tests
    # tools/molbench: faidx, subseq and the tabular round trip on the demo reference and real reads
    # (the index by Index.*, regions and cuts by FaidxRegion.* and Subseq.*, BED and GTF lines by
    # Features.*, the tabular commands and compressed input by Program.TabularCases and
    # Program.ReadsGzipInputAndWritesOutputFile)
    molbench_realdata_tests
    # tools/refhits: selections on many queries on 1 and 4 threads against the sequential step (the
    # threaded stage by SelectionStageTest.BatchesAndProfileCounters and
    # SelectionStageTest.UnmappedReadsGetSamLinesInInputOrder, the step's modes and pairing methods
    # by StepTest.* and ChainedSelection.*, the real-gene index by
    # RealGenes.ReadOverTheTellingBaseSelectsItsAllele); the index command on the ResFinder colistin
    # genes (its reading and every written file by the other MakeDb.* cases, both index loaders by
    # IndexFile.*)
    refhits_bulk_tests
    # tools/refhits: mapping runs with the engine's options on reads simulated from the real
    # Klebsiella genomes (the read input, the stages and VozArevo by refhits_tests: RunDriver.*,
    # VozArevo.*)
    refhits_realdata_tests
    # libs/genecall: the demo plasmids and planted ResFinder genes in both modes, and the starts of the
    # resistance genes of real assemblies in both modes (single-mode training and prediction on the
    # reference, meta mode and every writer are covered by Courses.*)
    genecall_realdata_tests
    # libs/trnaseek: the four Klebsiella assemblies and the demo reference searched whole (the
    # reader, the threaded windows and both detections on a real genome piece by
    # Run.RealGenomePieceOnBothStrands, the windows by Run.WindowsCoverTheSequenceWithoutGapOrOverlap)
    trnaseek_realdata_tests)

# orvan_sanitizer_covers(<test program> <out variable>): TRUE when the sanitizer pass runs it.
function(orvan_sanitizer_covers name out)
  if(name IN_LIST ORVAN_RELEASE_ONLY_TESTS)
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()
