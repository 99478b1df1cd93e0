// The page's lint: the language rules of ESLint and typescript-eslint, and
// React's rules of hooks. The generated bindings and the built page are not
// linted. Every write the person starts goes through ui/useSubmit, the one
// file that may use the result cache's mutation itself.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["dist/", "src/generated/", "e2e/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["src/**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // An underscore marks a value left out on purpose (a field dropped by destructuring).
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_", ignoreRestSiblings: true }],
      "no-restricted-imports": ["error", {
        paths: [{
          name: "@tanstack/react-query",
          importNames: ["useMutation"],
          message: "A submit goes through ui/useSubmit, so a lost session returns to sign-in and the busy mark is set at once.",
        }],
      }],
    },
  },
  {
    files: ["src/ui/useSubmit.ts"],
    rules: { "no-restricted-imports": "off" },
  },
);
