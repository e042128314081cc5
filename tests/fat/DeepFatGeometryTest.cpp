// Geometries of the deep FAT scan: what two directory starts give, and how a
// geometry places clusters and sectors.
#include <gtest/gtest.h>

#include "fat/DeepFatGeometry.h"

namespace pictorix {
namespace {

// Each case gives two directory starts as cluster and sector. Sectors per cluster is the sector
// distance over the cluster distance. For example, clusters 5 and 9 at sectors 10000 and 10032
// give 32 / 4 = 8. The first data sector is where cluster 2 falls, minus the base: 10000 - (5 - 2)
// * 8 = 9976. With base 2048, clusters 5 and 6 at 2100 and 2104 give 4 sectors per cluster, and
// 2100 - 12 - 2048 = 40. The cases also expect rejection of 3 and 256 sectors per cluster, uneven
// distances, a higher cluster at a lower sector, a cluster below 2, and a cluster 2 that would sit
// before sector 0 or before the base.
TEST(DeepFatGeometry, FromTwoDirectoryStarts) {
  struct Case {
    const char* what;
    DeepFatDirectoryStart first, second;
    uint64_t base;
    bool found;
    uint32_t sectorsPerCluster;
    uint64_t firstDataSector;
  };
  const Case cases[] = {
      {"clusters 5 and 9 at 10000 and 10032", {5, 10000}, {9, 10032}, 0, true, 8, 9976},
      {"the same, newer start first", {9, 10032}, {5, 10000}, 0, true, 8, 9976},
      {"one sector per cluster", {2, 600}, {3, 601}, 0, true, 1, 600},
      {"128 sectors per cluster", {3, 1000}, {4, 1128}, 0, true, 128, 872},
      {"relative to the base", {5, 2100}, {6, 2104}, 2048, true, 4, 40},
      {"distance not a whole multiple", {5, 10000}, {9, 10030}, 0, false, 0, 0},
      {"three sectors per cluster", {5, 10000}, {9, 10012}, 0, false, 0, 0},
      {"256 sectors per cluster", {5, 10000}, {6, 10256}, 0, false, 0, 0},
      {"equal clusters", {5, 10000}, {5, 10032}, 0, false, 0, 0},
      {"same sector", {5, 10000}, {9, 10000}, 0, false, 0, 0},
      {"higher cluster at the lower sector", {9, 10000}, {5, 10032}, 0, false, 0, 0},
      {"cluster 2 in front of the disk", {100, 50}, {101, 58}, 0, false, 0, 0},
      {"cluster 2 in front of the base", {5, 2100}, {6, 2132}, 2048, false, 0, 0},
      {"a cluster below 2", {1, 100}, {3, 104}, 0, false, 0, 0},
      {"28-bit clusters far apart", {2, 4096}, {0x0FFFFFF0, 4096 + uint64_t{0x0FFFFFEE} * 64}, 0, true, 64, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeepFatGeometry geometry;
    // ASSERT ends the whole test at the first case whose outcome differs, so the field checks
    // below never read a geometry the call did not fill.
    ASSERT_EQ(GeometryFromDirectoryStarts(c.first, c.second, c.base, geometry), c.found);
    if (!c.found) continue;
    EXPECT_EQ(geometry.sectorsPerCluster, c.sectorsPerCluster);
    EXPECT_EQ(geometry.firstDataSector, c.firstDataSector);
    EXPECT_EQ(geometry.base, c.base);
    // Whatever geometry is derived, it must put both of the starts it came from back at their own
    // sectors.
    EXPECT_TRUE(geometry.PlacesCluster(c.first.cluster, c.first.sector));
    EXPECT_TRUE(geometry.PlacesCluster(c.second.cluster, c.second.sector));
  }
}

TEST(DeepFatGeometry, PlacesClustersAndSectors) {
  DeepFatGeometry geometry;
  // A default geometry is unknown, and every placing query on it fails.
  EXPECT_FALSE(geometry.IsKnown());
  uint32_t cluster = 0;
  EXPECT_FALSE(geometry.ClusterStartingAt(100, cluster));
  EXPECT_FALSE(geometry.PlacesCluster(2, 0));

  geometry.sectorsPerCluster = 8;
  geometry.firstDataSector = 200;
  geometry.base = 1000;
  // The data start is base plus first data sector: 1000 + 200 = 1200, the sector of cluster 2.
  EXPECT_EQ(geometry.DataStart(), 1200u);
  EXPECT_EQ(geometry.ClusterSector(2), 1200u);
  // Cluster 5 lies three clusters past cluster 2: 1200 + 3 * 8 = 1224.
  EXPECT_EQ(geometry.ClusterSector(5), 1224u);
  EXPECT_EQ(geometry.ClusterSector(0), 1168u);  // the 32 sectors of a fixed root region
  EXPECT_TRUE(geometry.PlacesCluster(5, 1224));
  // A sector inside a cluster but not its first sector does not place it.
  EXPECT_FALSE(geometry.PlacesCluster(5, 1225));

  EXPECT_TRUE(geometry.ClusterStartingAt(1224, cluster));
  EXPECT_EQ(cluster, 5u);
  EXPECT_FALSE(geometry.ClusterStartingAt(1225, cluster));
  // Sector 1199 lies just before cluster 2, so no cluster starts there.
  EXPECT_FALSE(geometry.ClusterStartingAt(1199, cluster));
  // Sector 1231 = 1224 + 7 is the last sector of cluster 5, so ClusterHolding rounds it down to
  // cluster 5.
  EXPECT_TRUE(geometry.ClusterHolding(1231, cluster));
  EXPECT_EQ(cluster, 5u);
  EXPECT_FALSE(geometry.ClusterHolding(1199, cluster));

  // The root region is the 32 sectors [1168, 1200) just before the data start.
  EXPECT_TRUE(geometry.RootRegionHolds(1168));
  EXPECT_TRUE(geometry.RootRegionHolds(1199));
  EXPECT_FALSE(geometry.RootRegionHolds(1167));
  EXPECT_FALSE(geometry.RootRegionHolds(1200));

  // Sectors so far out that their cluster would pass 28 bits are no cluster.
  EXPECT_FALSE(geometry.ClusterStartingAt(1200 + uint64_t{0x10000000} * 8, cluster));
  // Sector 1200 + 2^28 * 8 would be cluster 2^28 + 2, past the 28-bit limit.
  EXPECT_FALSE(geometry.ClusterHolding(1200 + uint64_t{0x10000000} * 8, cluster));

  // A root region larger than what lies in front of the data starts at the base.
  geometry.firstDataSector = 10;
  // Here only 10 sectors lie in front of the data at 1010, fewer than 32, so cluster 0 is clamped
  // to the base instead of reaching back before it.
  EXPECT_EQ(geometry.ClusterSector(0), 1000u);
}

}  // namespace
}  // namespace pictorix
