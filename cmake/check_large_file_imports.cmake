# Fails when a 32-bit Linux program imports a file or time interface in its
# 32-bit form. Such a program calls lstat where it means lstat64: on a file
# system whose inode numbers or sizes do not fit 32 bits (overlayfs with xino,
# XFS over 1 TB, many NFS servers) the call fails with EOVERFLOW, and the plan
# file rule takes a plain file for something else. _FILE_OFFSET_BITS=64 and
# _TIME_BITS=64 (the top CMakeLists.txt) turn every one of these into its
# 64-bit form; an import of the bare name means a target was built without them.
#   cmake -DREADELF=... -DPROGRAM=... -P check_large_file_imports.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${READELF} --dyn-syms -W ${PROGRAM} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)

# Every name here has a 64-bit twin in glibc that the two macros select.
set(narrow_interfaces
  # files
  open openat creat lseek pread pwrite preadv pwritev truncate ftruncate fallocate posix_fallocate
  posix_fadvise stat fstat lstat fstatat statfs fstatfs statvfs fstatvfs mkstemp mkostemp mkstemps
  mkostemps tmpfile fopen freopen fseeko ftello fgetpos fsetpos getrlimit setrlimit prlimit readdir
  readdir_r scandir alphasort glob globfree ftw nftw mmap sendfile fcntl lockf getdents
  # time
  time gettimeofday settimeofday clock_gettime clock_settime clock_getres clock_nanosleep nanosleep
  ppoll pselect select sigtimedwait futimens utimensat futimes utimes lutimes utime ioctl
  setitimer getitimer timer_settime timer_gettime timerfd_settime timerfd_gettime localtime
  localtime_r gmtime gmtime_r mktime timegm difftime ctime ctime_r wait3 wait4 getrusage
  recvmmsg sched_rr_get_interval mq_timedsend mq_timedreceive semtimedop
  pthread_mutex_timedlock pthread_cond_timedwait pthread_cond_clockwait sem_timedwait)

set(imports)
string(REPLACE "\n" ";" lines "${dump}")
foreach(line IN LISTS lines)
  # "   12: 00000000     0 FUNC    GLOBAL DEFAULT  UND lstat@GLIBC_2.33 (3)"
  if(line MATCHES " UND ([^ @]+)")
    list(APPEND imports "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT imports)
  message(FATAL_ERROR "${PROGRAM}: no imported symbols found; is it a dynamically linked program?")
endif()

set(narrow)
foreach(name IN LISTS imports)
  if(name IN_LIST narrow_interfaces)
    list(APPEND narrow "${name}")
  endif()
endforeach()
if(narrow)
  list(JOIN narrow ", " narrow_text)
  message(FATAL_ERROR "${PROGRAM} imports the 32-bit file or time interfaces ${narrow_text}: "
                      "build it with -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
endif()
list(LENGTH imports count)
message(STATUS "${PROGRAM}: ${count} imports, none of them a 32-bit file or time interface")
