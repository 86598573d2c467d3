# Aligners for every stage of one jaw through the aligner page's dispatch.
set(NUX_BENCH_LIBS trayloom64 testing_fixtures)
