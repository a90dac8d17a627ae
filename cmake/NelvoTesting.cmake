# nelvo_add_test(<name> SOURCES <files...> LIBS <targets...> [ENV <VAR=value...>] [BOTH_STORES])
# One QtTest program per behaviour area, run by CTest on the offscreen platform. BOTH_STORES runs it a second
# time as <name>_pg with its records on the private PostgreSQL cluster (TempProgramFolder reads
# NELVO_TEST_STORE); CTest starts that cluster before the first such test and stops it after the last, also
# when tests fail.
set(NELVO_PG_CLUSTER_DIR ${CMAKE_BINARY_DIR}/pgcluster)
function(nelvo_add_test name)
  cmake_parse_arguments(T "BOTH_STORES" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE nelvo_flags Qt6::Test ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(environment "QT_QPA_PLATFORM=offscreen;NELVO_DIST_DIR=${NELVO_DIST_DIR};NELVO_SOURCE_DIR=${CMAKE_SOURCE_DIR};${T_ENV}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 300)
  if(T_BOTH_STORES)
    add_test(NAME ${name}_pg COMMAND ${name})
    set_tests_properties(${name}_pg PROPERTIES
      ENVIRONMENT "${environment};NELVO_TEST_STORE=QPSQL;NELVO_PG_CLUSTER_DIR=${NELVO_PG_CLUSTER_DIR}"
      TIMEOUT 300 LABELS postgresql FIXTURES_REQUIRED pgcluster)
    nelvo_add_pg_cluster_fixture()
  endif()
endfunction()

# The two tests that start and stop the private cluster, made once.
function(nelvo_add_pg_cluster_fixture)
  get_property(done GLOBAL PROPERTY NELVO_PG_FIXTURE)
  if(done)
    return()
  endif()
  set_property(GLOBAL PROPERTY NELVO_PG_FIXTURE TRUE)
  add_test(NAME pgcluster_start COMMAND ${CMAKE_SOURCE_DIR}/scripts/pg-cluster.sh start ${NELVO_PG_CLUSTER_DIR})
  add_test(NAME pgcluster_stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/pg-cluster.sh stop ${NELVO_PG_CLUSTER_DIR})
  set_tests_properties(pgcluster_start PROPERTIES FIXTURES_SETUP pgcluster LABELS postgresql TIMEOUT 120)
  set_tests_properties(pgcluster_stop PROPERTIES FIXTURES_CLEANUP pgcluster LABELS postgresql)
endfunction()
