#!/bin/sh
# Checks one driver library: 32-bit x86 ELF, exporting only the driver's
# interface (the igl entry points, the screen and registration entries, the
# thread cells, the few exported services, the bounding-box occlusion
# test and the list clean-up pass).
set -eu
lib=$1
readelf -h "$lib" | grep -q 'Class:.*ELF32' || { echo "$lib: not ELF32"; exit 1; }
readelf -h "$lib" | grep -q 'Machine:.*80386' || { echo "$lib: not Intel 80386"; exit 1; }
allowed='^(igl[A-Za-z0-9_]+|__driCreateScreen|__driRegisterExtensions|korvexInitAPI|korvexInitAPI_TS|KorvexGetTSD|KorvexSetTSD|KorvexGetCurrentContext|glCurrentGC|pMainPipeProcs|TSDkey|__glError|__glImplementationError|_glNop|_glUQSyncPollDone|_glUQPurge|_glUQTrace|TSUQ_Poll|UnpackPixBitmapI80|UnpackPixBitmapI160|UnpackPixBitmapSet|korvex_[A-Za-z]+|XMesaCreatePbuffer|XMesaDestroyPbuffer|GlobalConfiguration|globalTexObjectLock|out_[A-Za-z]+SwapInterval[A-Za-z]+|tm_[A-Za-z_]+|_whatbucket|vOhFreeNode|TMAdjustLRUCount|_glInitiateBBoxOcclusionTest|_glRenderBBox|_glTerminateBBoxOcclusionTest|_gllei_Map[12][fd]|com_VisibilityThresholdIBM|com_PolygonOffsetEXT|_glCleanLists|ZarnTMActivateTextureObject|ZarnUQExtractImageData|DestroyDLObject|_glInitHWVaState|_glComputeDrawArrayHWSize|_glCleanupMultiDrawArraysHW|_glFreeMultiDrawArrayHW|_glGetBBoxFromMultiDrawArraysHW|_glBoundingTreeMaxLevel|_glBoundingTreeNumBytes)$'
bad=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -Ev "$allowed" || true)
if [ -n "$bad" ]; then
  echo "$lib exports more than the driver's interface:"
  echo "$bad"
  exit 1
fi
# The texture manager's operations, exported under their names.
for name in tm_GetTMInfo tm_Init tm_ExitCleanup tm_RestoreContextIfRequired tm_GetShmMapPtr_from_tmInfo; do
  nm -D --defined-only "$lib" | awk '{print $3}' | grep -qx "$name" || { echo "$lib does not export $name"; exit 1; }
done
n=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -c '^igl' || true)
[ "$n" -ge 995 ] || { echo "$lib: $n igl entry points, expected 994 and iglNoop"; exit 1; }
echo "$lib: ok"
