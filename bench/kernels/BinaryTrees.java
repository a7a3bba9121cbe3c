// Tree allocation in the style of binary-trees: a stretch tree, one long-lived tree, and many
// short-lived trees of growing depth, each built bottom-up and walked to count its nodes.
public class BinaryTrees {
    public static int result;

    static class TreeNode {
        TreeNode left;
        TreeNode right;

        TreeNode(TreeNode left, TreeNode right) {
            this.left = left;
            this.right = right;
        }

        int check() {
            return left == null ? 1 : 1 + left.check() + right.check();
        }
    }

    static TreeNode bottomUp(int depth) {
        if (depth <= 0) return new TreeNode(null, null);
        return new TreeNode(bottomUp(depth - 1), bottomUp(depth - 1));
    }

    public static int run(int maxDepth) {
        int minDepth = 4;
        if (maxDepth < minDepth + 2) maxDepth = minDepth + 2;
        int acc = bottomUp(maxDepth + 1).check();
        TreeNode longLived = bottomUp(maxDepth);
        for (int depth = minDepth; depth <= maxDepth; depth += 2) {
            int iterations = 1 << (maxDepth - depth + minDepth);
            int check = 0;
            for (int i = 0; i < iterations; i++) check += bottomUp(depth).check();
            acc = acc * 31 + check;
        }
        acc = acc * 31 + longLived.check();
        result = acc;
        return result;
    }
}
